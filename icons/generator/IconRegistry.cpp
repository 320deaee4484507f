/*
 * Keeps the lists of pictures and animations to be drawn, and refuses a file name that was
 * registered before, whichever list it went to. Names are claimed before their entry is stored.
 */
#include "IconRegistry.h"

#include <stdexcept>

namespace icongen {

Registry& Registry::instance() {
    // Built on first use, so registrars that run during static initialisation find it ready.
    static Registry registry;
    return registry;
}

void Registry::claim(const QString& file) {
    for (const QString& f : files_)
        if (f == file) throw std::logic_error("Picture registered twice: " + file.toStdString());
    files_.push_back(file);
}

void Registry::add(const QString& file, Drawing draw, int size) {
    claim(file);
    pictures_.push_back({file, size, std::move(draw), false});
}

void Registry::addWithOff(const QString& file, const Drawing& draw, int size) {
    QString off = file;
    // Only the last dot counts: a.b.png becomes a.b_off.png.
    off.insert(off.lastIndexOf(QLatin1Char('.')), QStringLiteral("_off"));
    addWithOff(file, off, draw, size);
}

void Registry::addWithOff(const QString& file, const QString& offFile, const Drawing& draw, int size) {
    add(file, draw, size);
    claim(offFile);
    pictures_.push_back({offFile, size, draw, true});
}

void Registry::addAnimation(const QString& file, int size, int frames, int delayMs, FrameDrawing draw) {
    claim(file);
    animations_.push_back({file, size, frames, delayMs, std::move(draw)});
}

} // namespace icongen
