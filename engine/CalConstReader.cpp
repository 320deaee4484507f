/*
 * Reads a calibration constants file strictly forward, one value per call. The constructor
 * consumes the tag line; readInt and readReal then take the next text from nextText and convert it
 * with parseWhole. Callers must ask for values in the order the file holds them, since nothing
 * rewinds the stream.
 */
#include "engine/CalConstReader.h"

#include "engine/Fluxa_lib.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace Fluxa_lib {

namespace {

constexpr const char* calTag = "%SP00015";

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n\f\v");
    return s.substr(b, e - b + 1);
}

template <class T>
bool parseWhole(const std::string& t, T& v) {
    // from_chars accepts a minus sign but no plus sign, so a leading "+" is stepped over.
    const char* b = t.data() + (!t.empty() && t[0] == '+' ? 1 : 0);
    const auto r = std::from_chars(b, t.data() + t.size(), v);
    return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size();
}

} // namespace

CalConstReader::CalConstReader(const std::string& path, const std::string& function)
    : m_file(path, std::ios::binary), m_path(path), m_function(function) {
    if (!m_file) throw EngineError(m_function, "Error opening the calibration constants file: " + path);
    std::string line;
    if (!std::getline(m_file, line) || line.compare(0, 8, calTag) != 0)
        throw EngineError(m_function, "Wrong tag in file: " + path);
    m_consumed = 1;
}

std::string CalConstReader::nextText() {
    m_readStart = m_consumed;
    std::string line;
    while (std::getline(m_file, line)) {
        ++m_consumed;
        // Tested on the untrimmed line, so "%" must be its first character. A blank line is not
        // skipped: it yields an empty text, which parseWhole refuses.
        if (!line.empty() && line[0] == '%') continue;
        const std::string t = trimmed(line);
        return trimmed(t.substr(0, t.find(',')));
    }
    throw EngineError(m_function, "Error reading array in line:" + std::to_string(m_readStart + 1) +
                                      " of file: " + m_path);
}

void CalConstReader::badValue() const {
    throw EngineError(m_function, "Error reading line:" + std::to_string(m_readStart + 1) + " of file: " + m_path);
}

int CalConstReader::readInt() {
    const std::string t = nextText();
    int v = 0;
    if (!parseWhole(t, v)) badValue();
    return v;
}

double CalConstReader::readReal() {
    const std::string t = nextText();
    double v = 0;
    // from_chars also accepts "inf" and "nan", hence the separate finite test.
    if (!parseWhole(t, v) || !std::isfinite(v)) badValue();
    return v;
}

} // namespace Fluxa_lib
