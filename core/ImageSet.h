#pragma once
// Folder scanner: turns the file names of an image folder into sequences.
// Every run of digits in a name is a possible running number; the name with
// that run replaced by a placeholder is a pattern, and the names that fit it
// form one sequence. Patterns that differ in one character are partners
// (frames a/b, cameras 1/2). From a chosen pattern per camera and frame the
// scanner builds the pair lists of every camera.

#include "core/Fluxa_pypacks.h"
#include "core/TabTools.h"

#include <QSet>

#include <memory>
#include <optional>
#include <vector>

class ImageSet : public TABpar {
    FLUXA_RECORD(ImageSet)
public:
    // Field handles, in the order the fields are added.
    struct F : TABpar::F {
        static constexpr RecordField<QString> path{"path"};
        static constexpr RecordField<int> count{"count"};
        static constexpr RecordField<Value::List> pattern{"pattern"};
        static constexpr RecordField<Value::List> pa{"pa"};
        static constexpr RecordField<Value::List> fname{"fname"};
        static constexpr RecordField<Value::List> fnumb{"fnumb"};
        static constexpr RecordField<Value::List> ndig{"ndig"};
        static constexpr RecordField<Value::List> nimg{"nimg"};
        static constexpr RecordField<Value::List> ind_in{"ind_in"};
        static constexpr RecordField<Value::List> ind_fin{"ind_fin"};
        static constexpr RecordField<Value::List> ext{"ext"};
        static constexpr RecordField<Value::List> lists{"lists"};
        static constexpr RecordField<Value::List> supported_exts{"supported_exts"};
    };
    // Scans `path` at once when it is not empty.
    explicit ImageSet(const QString& path = {}, const QStringList& exts = supported_exts());

    // Scans a folder and fills the record. A missing or unreadable folder
    // gives no pattern and an error line on the console.
    ImageSet& scanPath(const QString& path);

    int count() const { return (*this)[QStringLiteral("count")].toInt(); }

    // Names of pattern k for the numbers i, i + step, ... (npairs of them);
    // empty texts for k < 0; nothing for step 0 or an unknown pattern.
    QStringList genList(int k, qint64 i, int npairs, qint64 step) const;

    // Pair lists and existence flags, each [camera][frame][pair].
    // frame_1[c]: pattern of the first frame of camera c (-1 none);
    // frame_2[c]: 0 the next image of the first-frame pattern, k + 1 pattern
    // k, -1 none; i: first number (-1 none).
    struct PairLists {
        Value imList;
        Value imEx;
    };
    PairLists genListsFromFrame(const std::vector<int>& frame_1, const std::vector<int>& frame_2, qint64 i,
                                int npairs, qint64 step, bool FlagTR) const;

    // Name from the parts [before, digits, after] and a number, zero-padded
    // to at least `digits` characters; a text is inserted unchanged.
    static QString nameF(const Value& fname, qint64 i);
    static QString nameF(const Value& fname, const QString& i);
    // Number at the run's position [position, digits] of a name.
    static std::optional<qint64> numbF(const Value& fnumb, const QString& name);

    // Whether a run after `before` is a camera number: `before` ends in the
    // word "cam", "camera" or "c" (any case; "_", "-", ".", " " skipped).
    static bool followsCameraWord(QStringView before);

    // Whether `name` fits pattern k exactly.
    bool checkMatch(const QString& name, int k) const;
    // count 0 and every per-pattern list emptied.
    void clearLists();

    // The per-pattern list fields, in their order.
    static const QStringList& listFields();
};

// The entries of a folder, read once (none when it cannot be read), so that
// testing many names costs one listing instead of one query per name. Names
// compare as the file system does; a name below a subfolder is asked for on
// its own. The last folder listed is listed again only once it has changed
// (its time stamp moved): a Run asks for the folder of a long recording
// several times within a second.
class FolderListing {
public:
    explicit FolderListing(const QString& folder);
    bool contains(const QString& name) const;
    // Whether both hold the same read of one folder: what they say of a
    // name in the folder itself is then the same.
    bool sameRead(const FolderListing& other) const { return names_ == other.names_ && folder_ == other.folder_; }
    // A name below a subfolder, asked for on its own (no listing holds it).
    static bool belowSubfolder(const QString& name);

private:
    QString folder_;
    std::shared_ptr<const QSet<QString>> names_;
};
