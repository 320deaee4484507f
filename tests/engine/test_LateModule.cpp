// A program copied elsewhere with its modules, or a build folder moved, finds
// its own modules, and passes over a module that another build left where
// it looks; a module no place gives is told with every place and why. A
// copy of a small program that loads both modules, run from temporary
// folders laid out as a user would copy them.

#include "tests/HiddenFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

bool canHideBuild() {
    static const bool can = canHideFolder(FLUXA_MODULE_DIR);
    return can;
}

// Runs `program`; with `hideBuild` the build's module folder is out of its
// reach where this process can do that.
ProgramRun runProgram(const fs::path& program, bool hideBuild) {
    ProgramRun run;
    const std::string quoted = shellQuoted(program.string());
    std::string command = hideBuild && canHideBuild() ? commandWithoutFolder(FLUXA_MODULE_DIR, quoted) : quoted;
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

// The interface tag the build's own modules carry.
std::string buildTag() {
    const std::string module = std::string(FLUXA_MODULE_DIR) + "/libfluxa_matfile.so";
    void* handle = dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) return {};
    const auto* tag = static_cast<const char*>(dlsym(handle, "fluxa_module_tag"));
    std::string out = tag ? tag : "";
    dlclose(handle);
    return out;
}

// The same tag of another build: each character changed.
std::string otherTag(std::string tag) {
    for (char& c : tag) c = c == '0' ? '1' : '0';
    return tag;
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
    // The build's calibration module as another build would have left it:
    // the same file with that build's interface tag.
    void copyStaleCalfit(const fs::path& folder) {
        const std::string tag = buildTag();
        ASSERT_FALSE(tag.empty()) << "the build's modules carry an interface tag";
        std::ifstream in(fs::path(FLUXA_MODULE_DIR) / kModules[0], std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::size_t at = bytes.find(tag);
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(bytes.find(tag, at + 1), std::string::npos) << "the tag is written once";
        bytes.replace(at, tag.size(), otherTag(tag));
        fs::create_directories(root_ / folder);
        std::ofstream(root_ / folder / kModules[0], std::ios::binary) << bytes;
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

TEST_F(LateModuleCopy, AModuleOfAnotherBuildIsPassedOverForTheNextPlace) {
    const struct {
        const char* what;
        const char* programFolder;
        std::vector<const char*> moduleFolders; // where copies of this build's modules are put
        bool hideBuild;
        const char* expected; // folder the calibration module loads from; empty: the build's
    } cases[] = {
        {"stale beside the program: the build's own", "stale/app", {}, false, ""},
        {"stale beside the program: the one in ../modules", "tree/app", {"tree/modules"}, true, "tree/modules"},
    };
    for (const auto& c : cases) {
        const fs::path program = copyProgram(c.programFolder);
        copyStaleCalfit(c.programFolder);
        ASSERT_FALSE(HasFatalFailure());
        for (const char* folder : c.moduleFolders) copyModules(folder);
        const ProgramRun run = runProgram(program, c.hideBuild);
        EXPECT_EQ(run.status, 0) << c.what << ":\n" << run.output;
        if (run.status != 0) continue;
        const fs::path expected = *c.expected ? root_ / c.expected : fs::path(FLUXA_MODULE_DIR);
        ASSERT_TRUE(run.loadedFrom.count(kModules[0])) << c.what << ":\n" << run.output;
        EXPECT_TRUE(fs::equivalent(run.loadedFrom.at(kModules[0]).parent_path(), expected))
            << c.what << ": loaded from " << run.loadedFrom.at(kModules[0]) << ", not from " << expected;
    }
}

TEST_F(LateModuleCopy, AModuleNoPlaceGivesIsToldWithEveryPlaceAndWhy) {
    if (!canHideBuild()) GTEST_SKIP() << "this process cannot hide the build's module folder";
    const std::string tag = buildTag();
    const struct {
        const char* what;
        const char* programFolder;
        bool stale; // a calibration module of another build beside the program
        std::string besideProgram;
    } cases[] = {
        {"none anywhere", "lone/app", false, "no such file"},
        {"only another build's", "old/app", true,
         "it comes from another build (interface tag " + otherTag(tag) + ", this program's " + tag + ")"},
    };
    for (const auto& c : cases) {
        const fs::path program = copyProgram(c.programFolder);
        if (c.stale) copyStaleCalfit(c.programFolder);
        ASSERT_FALSE(HasFatalFailure());
        const ProgramRun run = runProgram(program, true);
        EXPECT_NE(run.status, 0) << c.what << ":\n" << run.output;
        const fs::path folder = root_ / c.programFolder;
        const std::string expected =
            std::string("The module libfluxa_calfit.so cannot be loaded. It was looked for in:\n") + "- " +
            folder.string() + ": " + c.besideProgram + "\n" + "- " + (folder.parent_path() / "modules").string() +
            ": no such file\n" + "- " + FLUXA_MODULE_DIR + ": no such file\n" +
            "- the loader's library path: libfluxa_calfit.so: cannot open shared object "
            "file: No such file or directory\n";
        EXPECT_NE(run.output.find(expected), std::string::npos) << c.what << ":\n" << run.output;
    }
}
