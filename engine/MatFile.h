#pragma once
// Reading the 2-D numeric variables of a MAT-file. matio and the libraries it
// brings (HDF5, a network and a TLS stack) live in a module of their own,
// libfluxa_matfile.so, loaded on the first read: they stay out of every
// start. Pure C++, no Qt.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Fluxa_lib {

struct MatVariable {
    std::string name;          // as stored (UTF-8)
    std::size_t rows = 0, cols = 0;
    std::vector<double> values; // row-major
};

// The variables of `path` that `wanted` accepts, in file order, each turned
// into doubles. False with the reason in `error` (naming the variable at
// fault) for a file that is not a MAT-file or a wanted variable that is not
// a real 2-D array of numbers. Throws LateModuleError (engine/LateModule.h)
// when the module cannot be loaded.
bool readMatVariables(const std::string& path, const std::function<bool(const std::string&)>& wanted,
                      std::vector<MatVariable>& out, std::string& error);

namespace matfile {

using Read = bool (*)(const std::string& path, const std::function<bool(const std::string&)>& wanted,
                      std::vector<MatVariable>& out, std::string& error);
inline constexpr char moduleFile[] = "libfluxa_matfile.so";
inline constexpr char entryName[] = "fluxa_matfile_read";

} // namespace matfile

} // namespace Fluxa_lib
