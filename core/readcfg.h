#pragma once
// Line readers of tagged configuration files and the reader of the
// calibration-constant files (".cal") the engine writes.

#include <QIODevice>
#include <QString>

#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

// A line that is not valid UTF-8.
struct CfgDecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Next line of f without its line end normalised ("\r\n" reads as "\n");
// empty at the end of the file. Throws CfgDecodeError.
QString readCfgLine(QIODevice& f);

// First 8 characters of the next line (fewer when the line is shorter).
QString readCfgTag(QIODevice& f);

// Conversions of readNumCfg: throw std::invalid_argument when the text is
// not a whole (or finite real) number; blanks around it are allowed.
int cfgToInt(const QString& text);
double cfgToReal(const QString& text);

// Reads the next value: skips comment lines (adding one to ind for each),
// takes the text before the first separator and converts it. Returns the
// new number of consumed lines and the value. At the end of the file throws
// std::out_of_range.
template <class Conv>
auto readNumCfg(QIODevice& f, int ind, Conv convFun, const QString& separator = QStringLiteral(","),
                const QString& comment = QStringLiteral("%")) -> std::pair<int, std::invoke_result_t<Conv, const QString&>> {
    QString line = readCfgLine(f);
    while (!line.isEmpty() && line.startsWith(comment)) {
        ++ind;
        line = readCfgLine(f);
    }
    if (line.isEmpty()) throw std::out_of_range("the file ends before the value");
    return {ind + 1, convFun(line.trimmed().section(separator, 0, 0))};
}

struct CalConstants {
    int model = 0;                 // model code of the camera calibration
    int n = 0;                     // number of constants
    std::vector<double> constants; // n reals (empty when n <= 0)
};

// Reads a calibration-constant file. Throws std::runtime_error with the
// messages "Wrong tag in file: {file}", "Error opening the calibration
// constants file: {file}", "Error reading line:{line} of file: {file}" and
// "Error reading array in line:{line} of file: {file}"; the last two (and a
// tag line that cannot be decoded) carry the cause as a nested exception.
CalConstants readCalFile(const QString& buffer);
