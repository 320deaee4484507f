// Renders every registered picture into a folder and lists them in a Qt
// resource file (prefix "/icons"). Files whose bytes are unchanged are not
// written again, so a rebuild only repackages what changed.
//
//   fluxa_icongen OUTPUT_FOLDER [STAMP_FILE]

#include "GifWriter.h"
#include "IconRegistry.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSaveFile>

#include <cstdio>
#include <exception>

namespace {

// Turns the registered drawings into files: each is painted onto a clear square image, encoded as
// PNG or GIF, and written only if its bytes differ from the file on disk. The painter is scaled so
// that drawings work in 100 by 100 units; at 38 pixels one unit is 0.38 of a pixel. The main
// function goes through pictures, then animations, then writes the resource list and last the
// optional stamp. Failures are thrown as exceptions and end the run with code 1.
QImage render(int size, const std::function<void(QPainter&)>& draw) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(size / 100.0, size / 100.0);
    draw(p);
    p.end();
    return image;
}

// Grey and faded: the look of a step that is switched off.
QImage faded(const QImage& source) {
    // Needs straight alpha: the grey below is written as it is, while the premultiplied format
    // would expect it already multiplied by the alpha.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int g = qGray(line[x]);
            // Squeezes the brightness into 120 to 230, so black turns mid grey and white light
            // grey. Full alpha becomes 140, and clear pixels stay clear.
            const int grey = 120 + g * 110 / 255;
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 55 / 100);
        }
    }
    return image;
}

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) throw std::runtime_error("PNG encoding failed");
    return bytes;
}

void writeIfChanged(const QString& path, const QByteArray& bytes) {
    QFile old(path);
    // A missing file fails to open and so counts as changed. An equal one is left alone and keeps
    // its time stamp.
    if (old.open(QIODevice::ReadOnly) && old.readAll() == bytes) return;
    old.close();
    QSaveFile file(path);
    // The new bytes replace the old file only on commit, so a failed write leaves the old one as
    // it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("Cannot write " + path.toStdString());
}

} // namespace

int main(int argc, char** argv) {
    // Must be set before the application object is made, which reads it. It lets the tool run
    // without a display, and a value set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const bool help = argc > 1 && (qstrcmp(argv[1], "--help") == 0 || qstrcmp(argv[1], "-h") == 0);
    if (argc < 2 || help) {
        std::fputs("usage: fluxa_icongen OUTPUT_FOLDER [STAMP_FILE]\n"
                   "Draws every picture into OUTPUT_FOLDER (a file is rewritten only when it changes), lists\n"
                   "them in OUTPUT_FOLDER/icons.qrc and writes their count into STAMP_FILE.\n"
                   "  --help  this text\n",
                   help ? stdout : stderr);
        return help ? 0 : 2;
    }
    try {
        const QDir out(QString::fromLocal8Bit(argv[1]));
        if (!QDir().mkpath(out.path())) throw std::runtime_error("Cannot create " + out.path().toStdString());
        const icongen::Registry& registry = icongen::Registry::instance();
        QStringList files;
        for (const icongen::Picture& picture : registry.pictures()) {
            QImage image = render(picture.size, picture.draw);
            if (picture.faded) image = faded(image);
            writeIfChanged(out.filePath(picture.file), png(image));
            files << picture.file;
        }
        for (const icongen::Animation& animation : registry.animations()) {
            QList<QImage> frames;
            for (int k = 0; k < animation.frames; ++k)
                frames << render(animation.size, [&](QPainter& p) { animation.draw(p, k, animation.frames); });
            writeIfChanged(out.filePath(animation.file), icongen::encodeGif(frames, animation.delayMs));
            files << animation.file;
        }
        // Makes the list independent of the order of registration, so the same set of files gives
        // the same bytes and the list is not rewritten.
        files.sort();
        QByteArray qrc("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/icons\">\n");
        for (const QString& f : files)
            qrc += "  <file>" + f.toUtf8() + "</file>\n";
        qrc += "</qresource>\n</RCC>\n";
        writeIfChanged(out.filePath(QStringLiteral("icons.qrc")), qrc);
        if (argc > 2) {
            // Reached only when all pictures and the list are done. Unlike them it is rewritten on
            // every such run, even if nothing changed.
            QFile stamp(QString::fromLocal8Bit(argv[2]));
            if (!stamp.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("Cannot write the stamp");
            stamp.write(QByteArray::number(files.size()) + " pictures\n");
        }
        std::printf("%lld pictures in %s\n", static_cast<long long>(files.size()), argv[1]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fluxa_icongen: %s\n", e.what());
        return 1;
    }
}
