#include "engine/LateModule.h"

#include "engine/Fluxa_lib.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#ifndef FLUXA_MODULE_DIR
#define FLUXA_MODULE_DIR ""
#endif

namespace Fluxa_lib {

namespace {

// RTLD_LOCAL: a module's libraries serve it alone; RTLD_NOW: a module that
// cannot resolve fails here, once, not in the middle of its work.
void* open(const std::string& path, std::string& reasons) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        reasons += std::string("\n") + (why ? why : path);
    }
    return handle;
}

// Where a module is looked for, in order: beside the running program, in
// its ../modules (a build folder's or an installed tree's layout), then the
// folder the build put it in. A program copied elsewhere with its modules,
// or a build folder moved, so finds its own.
std::vector<std::string> moduleFolders() {
    std::vector<std::string> out;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && program.has_parent_path()) {
        out.push_back(program.parent_path().string());
        out.push_back((program.parent_path().parent_path() / "modules").string());
    }
    const std::string built = FLUXA_MODULE_DIR;
    if (!built.empty()) out.push_back(built);
    return out;
}

// The module's file in each folder that holds one, then the bare name, which
// the loader looks for where it looks for libraries.
std::vector<std::string> modulePaths(const std::string& fileName) {
    std::vector<std::string> out;
    for (const std::string& folder : moduleFolders()) {
        std::error_code error;
        const std::filesystem::path path = std::filesystem::path(folder) / fileName;
        if (std::filesystem::is_regular_file(path, error)) out.push_back(path.string());
    }
    out.push_back(fileName);
    return out;
}

} // namespace

void* lateModuleSymbol(const std::string& fileName, const char* symbol) {
    // dlopen keeps one copy of a module however often it is asked for; the
    // lock keeps dlerror's text with the call that failed.
    static std::mutex lock;
    const std::lock_guard guard(lock);
    std::string reasons;
    void* handle = nullptr;
    // A module that is there but cannot load (a dependency missing) leaves
    // its reason and the next one is tried.
    for (const std::string& path : modulePaths(fileName))
        if ((handle = open(path, reasons))) break;
    if (!handle) throw EngineError("modules", "load", "The module " + fileName + " cannot be loaded:" + reasons);
    dlerror();
    void* address = dlsym(handle, symbol);
    if (!address) {
        const char* why = dlerror();
        throw EngineError("modules", "load",
                          "The module " + fileName + " has no " + symbol + (why ? std::string(": ") + why : std::string()));
    }
    return address;
}

} // namespace Fluxa_lib
