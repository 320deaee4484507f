/*
 * Forwards MAT-file reads to a function looked up in the separately loaded module.
 */
#include "engine/MatFile.h"

#include "engine/LateModule.h"

namespace Fluxa_lib {

bool readMatVariables(const std::string& path, const std::function<bool(const std::string&)>& wanted,
                      std::vector<MatVariable>& out, std::string& error) {
    // A throw here leaves the static uninitialised, so the next call retries the lookup.
    static const auto read = reinterpret_cast<matfile::Read>(lateModuleSymbol(matfile::moduleFile, matfile::entryName));
    return read(path, wanted, out, error);
}

} // namespace Fluxa_lib
