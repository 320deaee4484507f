#pragma once
// Engine set-up from the calibration tool's records: the input and process
// records are copied into the driver's calibration object, the target images
// are read through a cache, checked against the first readable one, cropped
// and handed over; at the start of a run a matching resume file restores
// every plane. GUI thread only, while no calibration task runs.

#include "calibration/calib.h"
#include "core/TabTools.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Images by full path, oldest first; a null entry marks a file that cannot be used.
class CalibImageCache {
public:
    using Entry = std::shared_ptr<const Fluxa_lib::ImageU16>;
    explicit CalibImageCache(double limit = 2e9) : limit_(limit) {}
    bool contains(const QString& path) const;
    Entry get(const QString& path) const;
    void put(const QString& path, Entry image);
    std::size_t bufferSize() const;
    // Removes the oldest entries until the cache is within budget, skipping
    // the current images, which are never removed.
    void evict(const QSet<QString>& current);
    QStringList paths() const;
    double limit() const { return limit_; }
    void setLimit(double limit) { limit_ = limit; }

private:
    std::vector<std::pair<QString, Entry>> entries_;
    double limit_;
};

class CalibSetup {
public:
    explicit CalibSetup(Calib& calib) : calib_(calib) {}

    // 1 a matching resume file was applied, 0 fresh run, -1 a resume file
    // exists but cannot be used (or the run was aborted).
    int FlagResume = 0;
    bool FlagInitData = false;
    CalibImageCache bufferImg;
    // Set when the applied resume file was written for another input folder.
    QString resumeWarning;

    void initDataFromGui(const TABpar& INP, const TABpar& PRO, TABpar& VIS);
    // The rejected target images (indices of the input list), ascending.
    QList<int> setImgFromGui(TABpar& VIS);

    // "_cam" + id when the camera pattern is on and one camera id is listed.
    static QString cameraSuffix(const TABpar& INP);
    // The camera ids: the listed ones with the pattern on, else -1.
    static std::vector<int> cameraList(const TABpar& INP);
    // Refills the Vis record's three per-plane lists from the engine (the
    // state a resume file keeps).
    static void storePlaneLists(const Calib& calib, TABpar& VIS);
    // Reads an image as 16-bit grey; replaceable for tests.
    std::function<Fluxa_lib::ImageU16(const QString& path)> readImage;

private:
    Calib& calib_;
    Fluxa_lib::ImageU16 load(const QString& path) const;
    CalibImageCache::Entry cached(const QString& path);
    void checkResume(const TABpar& INP, const TABpar& PRO, TABpar& VIS);
};
