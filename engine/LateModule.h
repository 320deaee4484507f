#pragma once
// Modules of the program loaded the first time they are needed, so that the
// libraries they bring (a solver, an image library, a file format) stay out
// of every start. Pure C++ (the dynamic loader), no Qt.

#include <string>

namespace Fluxa_lib {

// The address of `symbol` in the module file `fileName`, loaded once and kept
// for the life of the process. The module is looked for beside the running
// program, in its ../modules, in the build's module folder, then where the
// loader looks for libraries. Throws
// EngineError with the loader's reason when it cannot be loaded.
void* lateModuleSymbol(const std::string& fileName, const char* symbol);

} // namespace Fluxa_lib
