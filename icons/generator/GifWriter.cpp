/*
 * Encodes a list of images as one looping GIF, held in memory. The frames are brought to one pixel
 * format and checked for equal size, then scanned together for a shared palette, because the
 * colour table is written once, ahead of the frames. Each frame then becomes a string of palette
 * indexes, which is LZW-compressed, packed into bits and cut into length-prefixed blocks. Index 0
 * is kept for transparent pixels throughout, so colours count from 1.
 */
#include "GifWriter.h"

#include <QHash>

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace icongen {

namespace {

constexpr int transparentIndex = 0;

// Colours (RGB) reduced by dropping low bits until at most 255 are left.
struct Palette {
    int shift = 0;
    QHash<QRgb, int> index; // reduced colour -> palette entry
    QList<QRgb> colours;    // entry 1.. : representative colours

    QRgb reduce(QRgb c) const {
        const int mask = (0xFF << shift) & 0xFF;
        return qRgb(qRed(c) & mask, qGreen(c) & mask, qBlue(c) & mask);
    }
};

Palette buildPalette(const QList<QImage>& frames) {
    Palette palette;
    // Each round drops one more low bit per channel and scans the frames afresh. It has to end: at
    // shift 7 one bit per channel is left, which gives at most 8 colours.
    for (;; ++palette.shift) {
        palette.index.clear();
        palette.colours.clear();
        bool fits = true;
        for (const QImage& f : frames) {
            for (int y = 0; y < f.height() && fits; ++y) {
                // Rows are read as QRgb, so the frames must already be in 32-bit ARGB.
                const QRgb* line = reinterpret_cast<const QRgb*>(f.constScanLine(y));
                for (int x = 0; x < f.width(); ++x) {
                    if (qAlpha(line[x]) < 128) continue;
                    const QRgb r = palette.reduce(line[x]);
                    if (palette.index.contains(r)) continue;
                    if (palette.colours.size() == 255) {
                        fits = false;
                        break;
                    }
                    palette.index.insert(r, int(palette.colours.size()) + 1);
                    // Sets the middle of the dropped range, so that reduced colours do not all
                    // turn darker. At shift 3 a channel of 205 reduces to 200 and is shown as 204.
                    const int half = palette.shift ? 1 << (palette.shift - 1) : 0;
                    palette.colours << qRgb(qRed(r) | half, qGreen(r) | half, qBlue(r) | half);
                }
            }
            if (!fits) break;
        }
        if (fits) return palette;
    }
}

class BitWriter {
public:
    // Earlier codes take the lower bits, as GIF wants. Fewer than 8 bits stay over between calls,
    // so a 12-bit code fits the 32-bit store.
    void write(int code, int bits) {
        acc_ |= std::uint32_t(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            bytes_.append(char(acc_ & 0xFF));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    QByteArray finish() {
        if (count_ > 0) bytes_.append(char(acc_ & 0xFF));
        acc_ = 0;
        count_ = 0;
        return bytes_;
    }

private:
    QByteArray bytes_;
    std::uint32_t acc_ = 0;
    int count_ = 0;
};

// LZW with 8-bit minimum code size; a full table starts over with a clear code.
QByteArray lzw(const std::vector<std::uint8_t>& pixels) {
    constexpr int minCodeSize = 8;
    constexpr int clearCode = 1 << minCodeSize;
    BitWriter out;
    std::unordered_map<std::uint32_t, int> table;
    int codeSize = minCodeSize + 1;
    int maxCode = clearCode + 1;
    out.write(clearCode, codeSize);
    int current = -1;
    for (std::uint8_t v : pixels) {
        if (current < 0) {
            current = v;
            continue;
        }
        const std::uint32_t key = (std::uint32_t(current) << 8) | v;
        if (const auto it = table.find(key); it != table.end()) {
            current = it->second;
            continue;
        }
        out.write(current, codeSize);
        table.emplace(key, ++maxCode);
        // Codes widen once the newest entry needs it: entry 512 makes the next code 10 bits long.
        // A decoder adds its entries one code later and so widens at the same moment.
        if (maxCode >= (1 << codeSize)) ++codeSize;
        // 4095 is the largest 12-bit code, GIF's limit. The pixel that broke the match is kept and
        // starts the next run.
        if (maxCode == 4095) {
            out.write(clearCode, codeSize);
            table.clear();
            codeSize = minCodeSize + 1;
            maxCode = clearCode + 1;
        }
        current = v;
    }
    if (current >= 0) out.write(current, codeSize);
    out.write(clearCode, codeSize);
    out.write(clearCode + 1, minCodeSize + 1);
    return out.finish();
}

void appendWord(QByteArray& b, int v) {
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

void appendBlocks(QByteArray& b, const QByteArray& data) {
    // 600 bytes become blocks of 255, 255 and 90. The zero length after them ends the data.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const qsizetype n = std::min<qsizetype>(255, data.size() - at);
        b.append(char(n));
        b.append(data.mid(at, n));
    }
    b.append(char(0));
}

} // namespace

QByteArray encodeGif(const QList<QImage>& input, int delayMs) {
    if (input.isEmpty()) throw std::invalid_argument("An animation needs at least one frame");
    QList<QImage> frames;
    for (const QImage& f : input)
        frames << f.convertToFormat(QImage::Format_ARGB32);
    const int w = frames.first().width(), h = frames.first().height();
    for (const QImage& f : frames)
        if (f.width() != w || f.height() != h) throw std::invalid_argument("Frames of one animation differ in size");
    const Palette palette = buildPalette(frames);

    QByteArray gif("GIF89a");
    appendWord(gif, w);
    appendWord(gif, h);
    gif.append(char(0xF7)); // global table of 256 entries
    gif.append(char(transparentIndex));
    gif.append(char(0));
    for (int k = 0; k < 256; ++k) {
        // The header announces 256 entries, so unused ones are filled with black.
        const QRgb c = k >= 1 && k <= palette.colours.size() ? palette.colours[k - 1] : qRgb(0, 0, 0);
        gif.append(char(qRed(c)));
        gif.append(char(qGreen(c)));
        gif.append(char(qBlue(c)));
    }
    // Loop for ever.
    gif.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);

    for (const QImage& f : frames) {
        gif.append("\x21\xF9\x04", 3);
        gif.append(char(0x09)); // restore to background, transparent colour given
        // GIF counts delays in hundredths of a second: 125 ms becomes 12, and anything below 10 ms
        // becomes 1.
        appendWord(gif, std::max(1, delayMs / 10));
        gif.append(char(transparentIndex));
        gif.append(char(0));
        gif.append(char(0x2C));
        appendWord(gif, 0);
        appendWord(gif, 0);
        appendWord(gif, w);
        appendWord(gif, h);
        gif.append(char(0));
        std::vector<std::uint8_t> pixels;
        pixels.reserve(std::size_t(w) * std::size_t(h));
        for (int y = 0; y < h; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(f.constScanLine(y));
            for (int x = 0; x < w; ++x)
                pixels.push_back(qAlpha(line[x]) < 128 ? transparentIndex
                                                       : std::uint8_t(palette.index.value(palette.reduce(line[x]))));
        }
        // Must equal minCodeSize in lzw, or the codes are read at the wrong width.
        gif.append(char(8));
        appendBlocks(gif, lzw(pixels));
    }
    gif.append(char(0x3B));
    return gif;
}

} // namespace icongen
