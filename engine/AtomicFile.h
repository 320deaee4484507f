#pragma once
// Whole-or-nothing file writes of the engine: the text goes to a temporary file
// beside the target, which is flushed and renamed over it, so a failed write
// never leaves a truncated file and the old one stays as it was. (The
// application's own files go through core/atomicWrite.h; the engine includes
// no other layer.)

#include <string>

namespace Fluxa_lib {

// Added to the target's name for the temporary file.
inline constexpr char kReplacingSuffix[] = ".writing~";

// Throws EngineError (function `function`) naming what failed; `what` names
// the file's kind in the messages ("the calibration constants file").
void writeFileReplacing(const std::string& path, const std::string& text, const std::string& function,
                        const std::string& what);

} // namespace Fluxa_lib
