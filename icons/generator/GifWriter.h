#pragma once
// A small animated-GIF writer: Qt reads GIF but cannot write it. Frames are
// reduced to one shared palette of at most 255 colours plus one transparent
// entry (pixels less than half opaque), and compressed with LZW.

#include <QByteArray>
#include <QImage>
#include <QList>

namespace icongen {

// A looping GIF of equally sized frames, each shown for `delayMs`.
QByteArray encodeGif(const QList<QImage>& frames, int delayMs);

} // namespace icongen
