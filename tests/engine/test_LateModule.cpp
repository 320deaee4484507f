// A program copied elsewhere with its modules, or a build folder moved, finds
// its own modules: a copy of a small program that loads both, run from
// temporary folders laid out as a user would copy them.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const kModules[] = {"libfluxa_calfit.so", "libfluxa_matfile.so"};

struct ProgramRun {
    int status = -1;
    std::string output;
    std::map<std::string, fs::path> loadedFrom; // module file -> path
};

// Whether this process may hide a folder from a program it starts: an empty
// file system mounted over it in a mount namespace of the program's own.
bool canHideFolders() {
    static const bool can = [] {
        std::string probe = "unshare -m --propagation private mount -t tmpfs none '";
        probe.append(FLUXA_MODULE_DIR).append("' >/dev/null 2>&1");
        return std::system(probe.c_str()) == 0;
    }();
    return can;
}

// Runs `program`; with `hideBuild` the build's module folder is out of its
// reach where this process can do that (the path check below holds anyway).
ProgramRun runProgram(const fs::path& program, bool hideBuild) {
    ProgramRun run;
    std::string quoted = "'";
    quoted.append(program.string()).append("'");
    std::string command;
    if (hideBuild && canHideFolders()) {
        command = "unshare -m --propagation private sh -c \"mount -t tmpfs none '";
        command.append(FLUXA_MODULE_DIR).append("' && exec ").append(quoted).append("\"");
    } else {
        command = quoted;
    }
    command += " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    while (fgets(buffer.data(), int(buffer.size()), pipe.get()))
        run.output += buffer.data();
    run.status = pclose(pipe.release());
    std::istringstream lines(run.output);
    std::string file, path;
    while (lines >> file >> path)
        run.loadedFrom[file] = path;
    return run;
}

class LateModuleCopy : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("fluxa_modules_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path copyProgram(const fs::path& folder) {
        fs::create_directories(root_ / folder);
        const fs::path to = root_ / folder / fs::path(FLUXA_MODULE_PROBE).filename();
        fs::copy_file(FLUXA_MODULE_PROBE, to);
        return to;
    }
    void copyModules(const fs::path& folder) {
        fs::create_directories(root_ / folder);
        for (const char* m : kModules)
            fs::copy_file(fs::path(FLUXA_MODULE_DIR) / m, root_ / folder / m);
    }

    fs::path root_;
};

} // namespace

TEST_F(LateModuleCopy, TheCopiedProgramLoadsTheModulesItWasCopiedWith) {
    const struct {
        const char* what;
        const char* programFolder;
        std::vector<const char*> moduleFolders; // where copies of the modules are put
        const char* expected;                   // folder they load from; empty: the build's
    } cases[] = {
        {"modules beside the program", "app", {"app"}, "app"},
        {"modules in the program's ../modules", "tree/app", {"tree/modules"}, "tree/modules"},
        {"beside the program before ../modules", "both/app", {"both/app", "both/modules"}, "both/app"},
        {"none copied: the build's own", "alone/app", {}, ""},
    };
    for (const auto& c : cases) {
        const fs::path program = copyProgram(c.programFolder);
        for (const char* folder : c.moduleFolders)
            copyModules(folder);
        const ProgramRun run = runProgram(program, *c.expected != '\0');
        EXPECT_EQ(run.status, 0) << c.what << ":\n" << run.output;
        if (run.status != 0) continue;
        const fs::path expected = *c.expected ? root_ / c.expected : fs::path(FLUXA_MODULE_DIR);
        for (const char* m : kModules) {
            ASSERT_TRUE(run.loadedFrom.count(m)) << c.what << ": " << m << " not reported:\n" << run.output;
            EXPECT_TRUE(fs::equivalent(run.loadedFrom.at(m).parent_path(), expected))
                << c.what << ": " << m << " loaded from " << run.loadedFrom.at(m) << ", not from " << expected;
        }
    }
}
