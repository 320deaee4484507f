// An image-list file with one bad line of a megabyte, read through the
// Input tab's panel: the parse alone, then the whole read with its
// "Invalid format" box, for plain letters and for one letter under half a
// million accents. Prints its figures; never a pass/fail test.

#include "tabs/input/Input_Tab_tools.h"
#include "tabs/input/Input_Tab_tools_listfile.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// A panel whose open dialog answers with `file`.
class Panel : public ImageTreeWidget {
public:
    QString file;

protected:
    QString askOpenFile(const QString&, const QString&) override { return file; }
};

double milliseconds(const QElapsedTimer& clock) { return clock.nsecsElapsed() / 1e6; }

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Panel panel;
    panel.show();
    // Each box is answered as soon as it waits.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) box->done(0);
    });
    answer.start(1);

    const struct {
        const char* what;
        QString line;
    } lines[] = {
        {"1 MB of letters", QString(1 << 20, QLatin1Char('x'))},
        {"a letter under 500,000 accents", QLatin1Char('a') + QString(QChar(0x0301)).repeated(500000)},
    };
    for (const auto& l : lines) {
        const QByteArray bytes = l.line.toUtf8() + '\n';
        panel.file = dir.filePath(QStringLiteral("list.txt"));
        QFile f(panel.file);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        QElapsedTimer clock;
        clock.start();
        const ImageListParse parsed = parseImageList(bytes, 1, dir.path() + QLatin1Char('/'));
        const double parseMs = milliseconds(clock);
        clock.restart();
        panel.button_read_list_action();
        const double readMs = milliseconds(clock);
        std::printf("%-32s parse %8.1f ms, read with its box %8.1f ms (message of %lld characters)\n", l.what,
                    parseMs, readMs, static_cast<long long>(parsed.error.size()));
    }
    return 0;
}
