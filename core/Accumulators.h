#pragma once
// Running statistics of a step: MediaPIV adds up the fields of a PIV or
// stereo-PIV step and turns them into the mean field with its Reynolds
// stresses; CompMin keeps the running minimum and the sum of the accepted
// images of every camera and frame of a minimum-background step.
//
// Sums are float64 arrays; minimum images keep the pixel type of the images
// added. Each accumulator records whether it holds sums or means (FlagMean):
// turning it into means or back into sums twice does nothing the second
// time, so a run that fails after the restore and is started again never
// multiplies the sums twice. Adding to an accumulator that holds means turns
// it back into sums first.

#include "core/NamesPIV.h"
#include "core/Value.h"
#include "core/procTools.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class MediaPIV : public Accumulator {
public:
    explicit MediaPIV(TypeCode stepType = StepTypes::piv);
    MediaPIV(const MediaPIV&) = default;
    MediaPIV& operator=(const MediaPIV&) = default;

    QString className() const override { return QStringLiteral("MediaPIV"); }
    std::unique_ptr<Accumulator> clone() const override { return std::make_unique<MediaPIV>(*this); }
    QStringList fieldNames() const override;
    Value field(const QString& name) const override;
    void setField(const QString& name, const Value& value) override;
    bool isEmpty() const override { return cont_ == 0; }

    // Adds one field: its arrays in the order of namesPIV's instVel (x, y,
    // U, V, CC, Info, SN; stereo x, y, z, U, V, W, CC, Info, SN). Throws
    // std::invalid_argument, changing nothing, when the count or the sizes
    // do not fit.
    void sum(const std::vector<NdArray>& var);
    // Merges an accumulator of the same step type.
    void sumMedia(const MediaPIV& other);
    // Sums to means and stresses (only when something was added).
    void calcMedia();
    // Means and stresses back to sums.
    void restoreSum();

    const QString& outName() const { return outName_; }
    void setOutName(const QString& name) { outName_ = name; }
    TypeCode stepType() const { return stepType_; }
    const NamesPIV& namesPIV() const { return namesPIV_; }
    std::int64_t cont() const { return cont_; }
    int indu() const { return indu_; }
    bool FlagMean() const { return flagMean_; }
    bool isStereo() const { return stepType_ == StepTypes::spiv; }
    // Array field by attribute name (x, y, u, v, up, ..., sn, FCl, Info).
    const NdArray& arr(const QString& name) const;

private:
    NdArray& sumRef(const QString& name);
    QStringList sumNames() const; // quantities that are added up

    QString outName_;
    TypeCode stepType_;
    NamesPIV namesPIV_;
    QStringList arrayNames_;
    std::vector<NdArray> arrays_;
    int indu_;
    std::int64_t cont_ = 0;
    bool flagMean_ = false;
};

class CompMin : public Accumulator {
public:
    explicit CompMin(int ncam = 1, int nframe = 2);
    CompMin(const CompMin&) = default;
    CompMin& operator=(const CompMin&) = default;

    QString className() const override { return QStringLiteral("CompMin"); }
    std::unique_ptr<Accumulator> clone() const override { return std::make_unique<CompMin>(*this); }
    QStringList fieldNames() const override;
    Value field(const QString& name) const override;
    void setField(const QString& name, const Value& value) override;
    bool isEmpty() const override;

    // Empties the accumulator for ncam cameras of nframe frames.
    void setup(int ncam, int nframe);
    // Adds image I to slot k (nframe * camera + frame); images without rows
    // are ignored. Throws std::invalid_argument for a bad slot or an image
    // whose size differs from the slot's.
    void minSum(const NdArray& I, int k);
    // Whether image I is accepted: mean grey level above sogliaMedia and
    // standard deviation above sogliaStd squared.
    static bool checkImg(const NdArray& I, double sogliaMedia, double sogliaStd);
    // Merges an accumulator of the same size.
    void calcMin(const CompMin& other);
    // Sums to means; in single-laser mode the frames of a camera are pooled.
    void calcMed();
    // Means back to sums.
    void restoreMin();

    const QString& outName() const { return outName_; }
    void setOutName(const QString& name) { outName_ = name; }
    int LaserType() const { return laserType_; }
    void setLaserType(int type) { laserType_ = type; }
    int ncam() const { return ncam_; }
    int nframe() const { return nframe_; }
    std::int64_t nslots() const { return std::int64_t(ncam_) * nframe_; } // a stored file may hold any counts
    bool FlagMean() const { return flagMean_; }
    const NdArray& Imin(int k) const { return imin_.at(static_cast<std::size_t>(k)); }
    const NdArray& med(int k) const { return med_.at(static_cast<std::size_t>(k)); }
    std::int64_t contab(int k) const { return contab_.at(static_cast<std::size_t>(k)); }
    // The fewest pairs the sums can hold: a pair adds an accepted image of
    // frame a to at least one camera (in single-laser mode pooled with the
    // other frames), so each camera's largest count, added over the cameras.
    std::int64_t fewestPairs() const;

private:
    void checkSlots() const; // the slot lists fit ncam * nframe
    void mergeSlot(std::size_t k, const NdArray& imin, const NdArray& med, std::int64_t count);

    QString outName_;
    int ncam_ = 1;
    int nframe_ = 2;
    std::vector<NdArray> imin_;
    std::vector<NdArray> med_;
    std::vector<std::int64_t> contab_;
    int laserType_ = -1;
    bool flagMean_ = false;
};
