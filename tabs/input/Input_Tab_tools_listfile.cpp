/*
 * Converts image lists, nested as camera, frame and row, to the text of a list file and back. Each
 * row becomes one line, with a comma between the two frames and a semicolon between cameras. The
 * writer does not escape or check names, so unwritableNames() has to be asked before
 * imageListText(). The parser checks the layout, derives the existence flags from the folder and
 * reports problems as text in its result.
 */
#include "tabs/input/Input_Tab_tools_listfile.h"

#include "core/ImageSet.h"
#include "core/RecordSchema.h"
#include "gui/shownText.h"
#include "tabs/input/Input_Tab_import.h"
#include "tabs/input/Input_Tab_tools_trees.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// A wrong shape or an index out of range gives an empty name. A negative index turns into a huge
// one in the cast and is caught by the same tests.
QString textAt(const Value& lists, int c, int f, int k) {
    if (!lists.isList() || std::size_t(c) >= lists.size()) return {};
    const Value& camera = lists[std::size_t(c)];
    if (!camera.isList() || std::size_t(f) >= camera.size()) return {};
    const Value& frame = camera[std::size_t(f)];
    if (!frame.isList() || std::size_t(k) >= frame.size()) return {};
    const Value& name = frame[std::size_t(k)];
    return name.isText() ? name.toText() : QString();
}

// The first frame of the first camera sets the row count for all columns, so they are expected to
// have equal lengths.
int pairCount(const Value& imList) {
    if (!imList.isList() || imList.size() == 0 || !imList[0].isList() || imList[0].size() == 0) return 0;
    const Value& frame = imList[0][0];
    return frame.isList() ? int(frame.size()) : 0;
}

// The line quoted by its start: a box lays out a megabyte line for seconds.
QString formatError(int line, const QString& text, const QString& rule) {
    // The two-argument arg() replaces both places in one pass, so a "%3" inside the quoted line
    // stays as it is.
    return QStringLiteral("Invalid format in line %1:\n\n%2\n\n%3").arg(line).arg(quotedStart(text), rule);
}

} // namespace

QByteArray imageListText(const Value& imList) {
    const int cams = imList.isList() ? int(imList.size()) : 0;
    const int n = pairCount(imList);
    QString text;
    for (int k = 0; k < n; ++k) {
        QStringList cameras;
        for (int c = 0; c < cams; ++c)
            cameras << textAt(imList, c, 0, k) + QStringLiteral(", ") + textAt(imList, c, 1, k);
        text += cameras.join(QStringLiteral("; ")) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

QStringList unwritableNames(const Value& imList) {
    static const QRegularExpression separators(QStringLiteral("[,;\\r\\n]"));
    QStringList names;
    const int cams = imList.isList() ? int(imList.size()) : 0;
    const int n = pairCount(imList);
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < cams; ++c)
            for (int f = 0; f < 2; ++f) {
                const QString name = textAt(imList, c, f, k);
                if (name.contains(separators) && !names.contains(name)) names << name;
            }
    return names;
}

ImageListParse parseImageList(const QByteArray& bytes, int ncam, const QString& folder) {
    ImageListParse result;
    // Stateless makes a sequence cut off at the end of the file an error. The decoding runs on
    // conversion to QString, so hasError() must be asked after it.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decode(bytes);
    if (decode.hasError()) {
        result.error = QStringLiteral("The file is not UTF-8 text.");
        return result;
    }
    // The pair \r\n has to come first, or one such line end would count as two.
    static const QRegularExpression lineEnd(QStringLiteral("\\r\\n|\\r|\\n"));
    QStringList lines = text.split(lineEnd);
    // The end of the last line is no line of its own.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    // Empty text ends here without an error. Only one empty last line was dropped, so a further
    // blank line fails the pair check below.
    if (lines.isEmpty() || ncam < 1) return result;
    if (lines.size() > recordSchema::kMaxPairs) {
        result.error = inputImport::pairLimitText(QStringLiteral("The file lists"), lines.size());
        return result;
    }

    const int n = int(lines.size());
    Value imList(Value::List{});
    Value imEx(Value::List{});
    for (int c = 0; c < ncam; ++c) {
        imList.append(GlobalImageTree::emptyCamera(n, Value(QString())));
        imEx.append(GlobalImageTree::emptyCamera(n, Value(false)));
    }
    const FolderListing listing(folder);
    for (int i = 0; i < n; ++i) {
        const QString line = lines.at(i).trimmed();
        const QStringList parts = line.split(QLatin1Char(';'));
        // Further parts are ignored: with one camera, "a, b; c, d" yields a and b.
        if (parts.size() < ncam) {
            result.error = formatError(i + 1, line,
                                       QStringLiteral("Each line should contain at least %1 pairs of image filenames "
                                                      "separated by a semicolon.")
                                           .arg(ncam));
            return result;
        }
        for (int c = 0; c < ncam; ++c) {
            const QStringList items = parts.at(c).trimmed().split(QLatin1Char(','));
            // "a" gives one item and "a, b, c" three, and both are refused; a lone "," is a valid
            // pair of empty names.
            if (items.size() != 2) {
                result.error = formatError(
                    i + 1, line,
                    QStringLiteral("Each pair should contain exactly two image filenames separated by a comma."));
                return result;
            }
            for (int f = 0; f < 2; ++f) {
                const QString name = items.at(f).trimmed();
                imList[c][f][i] = name;
                imEx[c][f][i] = listing.contains(name);
            }
        }
    }
    // The lists are handed over only once the last line has passed, so an error never comes with
    // half-filled lists.
    result.imList = std::move(imList);
    result.imEx = std::move(imEx);
    return result;
}
