#pragma once
// Reader of the values of a calibration-constant file (".cal"): the tag line
// "%SP00015", then one value per line, the text before the first ","; lines
// starting with "%" are comments. Errors name the line as the application's
// reader does: one more than the lines consumed before the failing read.

#include <fstream>
#include <string>

namespace Fluxa_lib {

class CalConstReader {
public:
    // Opens the file and checks its tag. Throws EngineError (function `function`)
    // "Error opening the calibration constants file: " or "Wrong tag in file: ".
    CalConstReader(const std::string& path, const std::string& function);

    // The next value. Throw EngineError "Error reading line:{n} of file: {path}"
    // for a text that is not a whole (real, finite) number and "Error reading
    // array in line:{n} of file: {path}" at the end of the file.
    int readInt();
    double readReal();

private:
    std::string nextText();
    [[noreturn]] void badValue() const;

    std::ifstream m_file;
    std::string m_path, m_function;
    int m_consumed = 0;   // lines read before the current value's read
    int m_readStart = 0;  // m_consumed when the current read began
};

} // namespace Fluxa_lib
