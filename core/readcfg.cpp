/*
 * Reads a calibration constants file line by line and turns its text into checked numbers.
 * readCalFile first requires the tag, then takes the model, the count and that many constants
 * through readNumCfg, which is given cfgToInt or cfgToReal to convert. Failures reach the caller
 * as std::runtime_error naming the file; one met while decoding or converting a line carries its
 * cause nested inside.
 */
#include "core/readcfg.h"
#include "core/plainFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>
#include <exception>
#include <limits>

QString readCfgLine(QIODevice& f) {
    const QByteArray bytes = f.readLine();
    // Stateless makes a character cut off at the line's end an error instead of waiting for more
    // bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString line = decoder(bytes);
    if (decoder.hasError()) throw CfgDecodeError("the line is not valid UTF-8 text");
    if (line.endsWith(QStringLiteral("\r\n"))) line.replace(line.size() - 2, 2, QStringLiteral("\n"));
    return line;
}

QString readCfgTag(QIODevice& f) { return readCfgLine(f).left(8); }

int cfgToInt(const QString& text) {
    // Single underscores may separate digits: "1_000" gives 1000, while "1__0" and "1.5" are
    // refused.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+(_[0-9]+)*$"));
    const QString t = text.trimmed();
    bool ok = false;
    const qlonglong v = whole.match(t).hasMatch() ? QString(t).remove(QLatin1Char('_')).toLongLong(&ok) : 0;
    // ok is still false when the pattern did not match; 3000000000 converts but falls outside the
    // int range.
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw std::invalid_argument(QStringLiteral("\"%1\" is not a whole number").arg(text).toStdString());
    return static_cast<int>(v);
}

double cfgToReal(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // nan and inf convert, but no calibration constant can be either.
    if (!ok || !std::isfinite(v))
        throw std::invalid_argument(QStringLiteral("\"%1\" is not a finite number").arg(text).toStdString());
    return v;
}

CalConstants readCalFile(const QString& buffer) {
    const auto fail = [&buffer](const char* message, int line) {
        return std::runtime_error(QString::fromLatin1(message).arg(line).arg(buffer).toStdString());
    };
    QFile f(buffer);
    if (!openPlainFile(f, QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Error opening the calibration constants file: %1").arg(buffer).toStdString());
    QString tag;
    try {
        tag = readCfgTag(f);
    } catch (const CfgDecodeError&) {
        std::throw_with_nested(fail("Error reading line:%1 of file: %2", 1));
    }
    if (tag != QLatin1String("%SP00015"))
        throw std::runtime_error(QStringLiteral("Wrong tag in file: %1").arg(buffer).toStdString());

    CalConstants out;
    // Starts at the tag line and moves on after a successful read, so the line that failed is ind
    // + 1.
    int ind = 1;
    try {
        auto model = readNumCfg(f, ind, cfgToInt);
        ind = model.first;
        out.model = model.second;
        auto n = readNumCfg(f, ind, cfgToInt);
        ind = n.first;
        out.n = n.second;
        // A count of 0 or less reads nothing and leaves constants empty.
        for (int k = 0; k < out.n; ++k) {
            auto c = readNumCfg(f, ind, cfgToReal);
            ind = c.first;
            out.constants.push_back(c.second);
        }
    } catch (const std::out_of_range&) {
        // Has to come before the std::exception handler, which would otherwise take this case too.
        std::throw_with_nested(fail("Error reading array in line:%1 of file: %2", ind + 1));
    } catch (const std::exception&) {
        std::throw_with_nested(fail("Error reading line:%1 of file: %2", ind + 1));
    }
    return out;
}
