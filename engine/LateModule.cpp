#include "engine/LateModule.h"

#include "FluxaModuleTag.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#ifndef FLUXA_MODULE_DIR
#define FLUXA_MODULE_DIR ""
#endif

namespace Fluxa_lib {

namespace {

std::string failureText(const std::string& fileName, const std::vector<ModuleAttempt>& attempts) {
    std::string text = "The module ";
    text.append(fileName).append(" cannot be loaded. It was looked for in:");
    for (const ModuleAttempt& a : attempts) text.append("\n- ").append(a.place).append(": ").append(a.reason);
    return text;
}

// The loader's reason for the last failure.
std::string loaderReason() {
    const char* why = dlerror();
    return why ? why : "the loader gives no reason";
}

// The module whose interface tag is this program's, or why the module at
// `path` is passed over. RTLD_LOCAL: a module's libraries serve it alone;
// RTLD_NOW: a module that cannot resolve fails here, once, not in the middle
// of its work.
void* openOwnBuild(const std::string& path, std::string& reason) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        reason = loaderReason();
        return nullptr;
    }
    const auto* tag = static_cast<const char*>(dlsym(handle, moduleTagSymbol));
    if (tag && std::strcmp(tag, FLUXA_MODULE_TAG) == 0) return handle;
    reason = "it comes from another build (";
    reason.append(tag ? std::string("interface tag ") + tag : std::string("no interface tag"))
        .append(", this program's ")
        .append(FLUXA_MODULE_TAG)
        .append(")");
    dlclose(handle);
    return nullptr;
}

// A folder as the file system resolves it, so that two names of one folder
// compare equal; the name as given when it cannot be resolved.
std::filesystem::path resolvedFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, error);
    return error ? folder.lexically_normal() : resolved;
}

// Where a module is looked for, in order: beside the running program, in
// its ../modules (a build folder's or an installed tree's layout), then the
// folder the build put it in. A program copied elsewhere with its modules,
// or a build folder moved, so finds its own. A folder reached by two of
// these (the build's program, whose ../modules is the build's folder) is
// looked in once, under its first name.
std::vector<std::string> moduleFolders() {
    std::vector<std::filesystem::path> candidates;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && program.has_parent_path()) {
        candidates.push_back(program.parent_path());
        candidates.push_back(program.parent_path().parent_path() / "modules");
    }
    const std::string built = FLUXA_MODULE_DIR;
    if (!built.empty()) candidates.emplace_back(built);
    std::vector<std::string> out;
    std::vector<std::filesystem::path> seen;
    for (const std::filesystem::path& folder : candidates) {
        std::filesystem::path resolved = resolvedFolder(folder);
        if (std::find(seen.begin(), seen.end(), resolved) != seen.end()) continue;
        seen.push_back(std::move(resolved));
        out.push_back(folder.string());
    }
    return out;
}

// The module from the first place that gives one of this build: the module
// folders, then the bare name, which the loader looks for where it looks
// for libraries.
void* openModule(const std::string& fileName) {
    std::vector<ModuleAttempt> attempts;
    for (const std::string& folder : moduleFolders()) {
        std::error_code error;
        const std::filesystem::path path = std::filesystem::path(folder) / fileName;
        std::string reason = "no such file";
        if (std::filesystem::is_regular_file(path, error))
            if (void* handle = openOwnBuild(path.string(), reason)) return handle;
        attempts.push_back({folder, reason});
    }
    std::string reason;
    if (void* handle = openOwnBuild(fileName, reason)) return handle;
    attempts.push_back({"the loader's library path", reason});
    throw LateModuleError(fileName, std::move(attempts));
}

} // namespace

LateModuleError::LateModuleError(const std::string& fileName, std::vector<ModuleAttempt> attempts)
    : EngineError("modules", "load", failureText(fileName, attempts)), m_fileName(fileName),
      m_attempts(std::move(attempts)) {}

void* lateModuleSymbol(const std::string& fileName, const char* symbol) {
    // dlopen and dlerror under one lock: the loader's reason stays with the
    // call that failed, and a module is searched for once.
    static std::mutex lock;
    static std::map<std::string, void*> opened;
    const std::lock_guard guard(lock);
    void*& handle = opened[fileName];
    if (!handle) handle = openModule(fileName);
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
