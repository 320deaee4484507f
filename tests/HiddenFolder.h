#pragma once
// Starts a program with a folder out of its reach: an empty file system
// mounted over the folder in a mount namespace of the program's own, so
// that the folder stays as it is for everyone else. Plain C++ (no Qt).

#include <cstdlib>
#include <string>

// A text quoted for the shell.
inline std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Whether this process may hide `folder` from a program it starts.
inline bool canHideFolder(const std::string& folder) {
    const std::string probe =
        "unshare -m --propagation private mount -t tmpfs none " + shellQuoted(folder) + " >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

// The shell command that runs `command` (itself a shell command) with
// `folder` out of its reach.
inline std::string commandWithoutFolder(const std::string& folder, const std::string& command) {
    return "unshare -m --propagation private sh -c " +
           shellQuoted("mount -t tmpfs none " + shellQuoted(folder) + " && exec " + command);
}
