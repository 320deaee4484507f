// A program that loads the engine's two modules through the paths a user's
// calibration and MAT-file reading take, then prints, per module, the file
// the loader took it from: "<module file> <path>". Exits 1 with the error
// when a module cannot be loaded.

#include "engine/CalFitModule.h"
#include "engine/Fluxa_lib.h"
#include "engine/LateModule.h"
#include "engine/MatFile.h"

#include <dlfcn.h>

#include <cstdio>
#include <exception>

namespace {

const char* loadedFrom(const char* fileName, const char* entry) {
    Dl_info info{};
    void* address = Fluxa_lib::lateModuleSymbol(fileName, entry);
    return dladdr(address, &info) && info.dli_fname ? info.dli_fname : "?";
}

} // namespace

int main() {
    try {
        Fluxa_lib::calfit::module();
        std::vector<Fluxa_lib::MatVariable> variables;
        std::string error;
        Fluxa_lib::readMatVariables("/nonexistent.mat", [](const std::string&) { return true; }, variables, error);
        for (const auto& [file, entry] : {std::pair{Fluxa_lib::calfit::moduleFile, Fluxa_lib::calfit::entryName},
                                          std::pair{Fluxa_lib::matfile::moduleFile, Fluxa_lib::matfile::entryName}})
            std::printf("%s %s\n", file, loadedFrom(file, entry));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
