/*
 * Puts text on disk under a temporary name and renames it to the target once the write, flush and
 * close have succeeded.
 */
#include "engine/AtomicFile.h"

#include "engine/Fluxa_lib.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace Fluxa_lib {

void writeFileReplacing(const std::string& path, const std::string& text, const std::string& function,
                        const std::string& what) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    fs::path tmp = target;
    tmp += kReplacingSuffix;
    auto discard = [&tmp] {
        // The error_code form keeps a failed removal from throwing in place of the EngineError
        // about to be raised.
        std::error_code ec;
        fs::remove(tmp, ec);
    };
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) throw EngineError(function, "Cannot write " + what + ": " + path);
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0;
    // fclose stands first so that the file is closed even after a failed write.
    if (std::fclose(f) != 0 || !written) {
        discard();
        throw EngineError(function, "Error while writing " + what + ": " + path);
    }
    std::error_code ec;
    fs::rename(tmp, target, ec);
    if (ec) {
        discard();
        throw EngineError(function, "Cannot replace " + what + ": " + path + " (" + ec.message() + ")");
    }
}

} // namespace Fluxa_lib
