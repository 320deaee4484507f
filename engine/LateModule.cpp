#include "engine/LateModule.h"

#include "engine/Fluxa_lib.h"

#include <dlfcn.h>

#include <mutex>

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

} // namespace

void* lateModuleSymbol(const std::string& fileName, const char* symbol) {
    // dlopen keeps one copy of a module however often it is asked for; the
    // lock keeps dlerror's text with the call that failed.
    static std::mutex lock;
    const std::lock_guard guard(lock);
    std::string reasons;
    const std::string folder = FLUXA_MODULE_DIR;
    void* handle = folder.empty() ? nullptr : open(folder + "/" + fileName, reasons);
    if (!handle) handle = open(fileName, reasons);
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
