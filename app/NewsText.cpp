/*
 * Turns a news file into rich text and decides whether that news still has to be shown.
 * whatsNewMessage wraps the output of newsLinesToHtml, which passes marked lines through
 * formatBullet. newsNotYetShown compares the news with a record on disk that recordNewsShown
 * writes, so the record must be written after showing, or the same news comes up again.
 */
#include "app/NewsText.h"

#include "core/PrintQZ.h"
#include "core/atomicWrite.h"
#include "core/plainFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

// The text goes in unescaped, so markup in a news line takes effect. Both values are filled in one
// pass, which leaves a "%1" inside the text alone.
QString formatBullet(const QString& picture, const QString& text) {
    if (text.isEmpty()) return {};
    return QStringLiteral("<table><tr><td><img src=\"%1\" width=\"48\" height=\"48\" style=\"margin-right:0px\"></td>"
                          "<td>&nbsp;&nbsp;</td><td>%2<br></td></tr></table>")
        .arg(picture, text);
}

// The first character of a line picks its form and is cut off: "!Slow start" becomes the warning
// picture beside "Slow start". A line with no known marker is kept whole.
QString newsLinesToHtml(const QString& newsText, int fontPixelSize, const QString& iconsFolder) {
    // Every line boundary Python's splitlines knows.
    static const QRegularExpression boundary(
        QStringLiteral("\r\n|[\n\r\x0b\x0c\x1c\x1d\x1e\u0085\u2028\u2029]"));
    QStringList lines = newsText.split(boundary);
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    QString out;
    for (const QString& line : lines) {
        // front() needs at least one character.
        if (line.isEmpty()) continue;
        const QChar c = line.front();
        const QString rest = line.mid(1);
        const auto bullet = [&](const char* pic) { out += formatBullet(iconsFolder + QLatin1String(pic), rest); };
        if (c == QLatin1Char('#')) continue;
        else if (c == QLatin1Char('!')) bullet("warning.png");
        else if (c == QLatin1Char('%')) bullet("bugfix.png");
        else if (c == QLatin1Char('&')) bullet("announcement.png");
        else if (c == QLatin1Char('*')) bullet("star.png");
        else if (c == QChar(0x00A7)) bullet("pylog.png");
        else if (c == QChar(0x00A3))
            out += QStringLiteral("<br><span style=\"font-weight:600; font-size:%1px;\">%2</span><br>")
                       .arg(fontPixelSize + 4)
                       .arg(rest);
        else out += line;
    }
    return out;
}

QString whatsNewMessage(const QString& newsText, const QString& version, int fontPixelSize,
                        const QString& iconsFolder) {
    // The news is joined on after the arg calls, so a percent sign in it is never taken for a
    // placeholder.
    return QStringLiteral("<span style=\"font-weight:600; font-size:%1px;\">What's new in Fluxa-Tesvi %2</span>"
                          "<br><br>")
               .arg(fontPixelSize + 10)
               .arg(version) +
           newsLinesToHtml(newsText, fontPixelSize, iconsFolder) +
           QStringLiteral("<br>Go to the menu \"? -> Changes\" for further information.");
}

bool readUtf8File(const QString& path, QString* text, QString* error) {
    QByteArray bytes;
    try {
        bytes = readPlainFile(path, kMaxNewsFileBytes);
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return false;
    }
    // Stateless makes a character cut off at the end of the bytes count as an error.
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString t = dec.decode(bytes);
    if (dec.hasError()) {
        if (error) *error = QStringLiteral("not valid UTF-8");
        return false;
    }
    *text = t;
    return true;
}

bool newsNotYetShown(const QString& newsText, const QString& recordPath) {
    // exists() follows links and is false for a dangling one; the second test sends that case on
    // to the read, whose failure is logged.
    if (!QFileInfo::exists(recordPath) && !QFileInfo(recordPath).isSymLink()) return true;
    QString seen, error;
    if (readUtf8File(recordPath, &seen, &error)) return seen != newsText;
    // The record is written again once the news is shown.
    pri.Info.white(QStringLiteral("The record of the news already shown, %1, is not read (%2): the news is shown.\n")
                       .arg(recordPath, error));
    return true;
}

bool recordNewsShown(const QString& newsText, const QString& recordPath, QString* error) {
    try {
        QDir().mkpath(QFileInfo(recordPath).absolutePath());
        writeFileAtomically(recordPath, newsText.toUtf8());
        return true;
    } catch (...) {
        if (error) *error = QStringLiteral("cannot write ") + recordPath;
        return false;
    }
}
