#pragma once
// The application's pictures, drawn in code. Each drawing file of this
// folder registers its pictures in a FLUXA_ICON_GROUP block; the generator
// renders every registered picture into the icons folder of the build and
// lists them in the resource file. A folder that needs pictures of its own
// adds a drawing file here; nothing else changes.
//
// Drawings work on a square canvas of 100 units, whatever the pixel size.

#include <QColor>
#include <QPainter>
#include <QString>

#include <functional>
#include <vector>

namespace icongen {

using Drawing = std::function<void(QPainter&)>;
// Frame k of n of an animation.
using FrameDrawing = std::function<void(QPainter&, int k, int n)>;

struct Picture {
    QString file;
    int size;
    Drawing draw;
    bool faded; // drawn grey and faded: the "_off" look of a switchable button
};

struct Animation {
    QString file; // ".gif"
    int size;
    int frames;
    int delayMs;
    FrameDrawing draw;
};

class Registry {
public:
    static Registry& instance();

    // A PNG picture of `size` pixels.
    void add(const QString& file, Drawing draw, int size = defaultSize);
    // The picture and its "_off" companion (the same name with "_off" before
    // ".png"), grey and faded.
    void addWithOff(const QString& file, const Drawing& draw, int size = defaultSize);
    // The same with the faded companion under a name of its own.
    void addWithOff(const QString& file, const QString& offFile, const Drawing& draw, int size = defaultSize);
    // An animated GIF, looping for ever.
    void addAnimation(const QString& file, int size, int frames, int delayMs, FrameDrawing draw);

    const std::vector<Picture>& pictures() const { return pictures_; }
    const std::vector<Animation>& animations() const { return animations_; }

    static constexpr int defaultSize = 128;

private:
    void claim(const QString& file);
    std::vector<Picture> pictures_;
    std::vector<Animation> animations_;
    std::vector<QString> files_;
};

struct GroupRegistrar {
    explicit GroupRegistrar(void (*group)(Registry&)) { group(Registry::instance()); }
};

} // namespace icongen

#define FLUXA_ICON_GROUP(name)                                                                                \
    static void name(icongen::Registry& r);                                                                  \
    static const icongen::GroupRegistrar name##_registrar(&name);                                            \
    static void name(icongen::Registry& r)
