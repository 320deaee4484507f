#pragma once
// Modules of the program loaded the first time they are needed, so that the
// libraries they bring (a solver, an image library, a file format) stay out
// of every start. Pure C++ (the dynamic loader), no Qt.

#include "engine/Fluxa_lib.h"

#include <string>
#include <vector>

namespace Fluxa_lib {

// Every module exports this symbol: the interface tag of the build that made
// it (engine/ModuleTag.cpp), a text that the program compares with its own.
inline constexpr char moduleTagSymbol[] = "fluxa_module_tag";

// One place a module was looked for, and why it was not taken from there.
struct ModuleAttempt {
    std::string place; // a folder, or the loader's own library path
    std::string reason;
};

// A module that no place could give. Its reason names the module, then each
// place looked in with why the module was not taken from there.
class LateModuleError : public EngineError {
public:
    LateModuleError(const std::string& fileName, std::vector<ModuleAttempt> attempts);
    const std::string& fileName() const { return m_fileName; }
    const std::vector<ModuleAttempt>& attempts() const { return m_attempts; }

private:
    std::string m_fileName;
    std::vector<ModuleAttempt> m_attempts;
};

// The address of `symbol` in the module file `fileName`, loaded once and kept
// for the life of the process. The module is looked for beside the running
// program, in its ../modules, in the build's module folder, then where the
// loader looks for libraries; a module there that cannot be loaded, or that
// carries another build's interface tag, is passed over for the next place.
// Throws LateModuleError when no place gives the module, EngineError when
// the module has no such symbol.
void* lateModuleSymbol(const std::string& fileName, const char* symbol);

} // namespace Fluxa_lib
