// Each record file the window writes is read back as it is written, by the
// reader of its kind: File > Open for a workspace, the project bar's Open
// for a project, the process bar's Import for a process file.

#include "WrittenFiles.h"

#include "core/tabRegistry.h"
#include "explorer/ProcessFile.h"
#include "explorer/ProcessStore.h"
#include "explorer/WorkspaceFile.h"

namespace {

QString kindProblem(const QString& file, const Value& list) {
    const std::size_t levels = std::size_t(storeLevel::firstTab) + tabRegistry().size();
    if (file.endsWith(outExt::wksp)) return workspaceFileProblem(list, levels);
    if (file.endsWith(outExt::proj)) return projectFileProblem(list, levels);
    for (const QString& ext : {outExt::min, outExt::piv, outExt::spiv, outExt::cal})
        if (file.endsWith(ext)) {
            Value store = newWorkspaceStore(int(tabRegistry().size()));
            ProcessView view(store, 0, 0, defaultStoreTabs());
            return processFileProblem(view, list);
        }
    return {};
}

class WrittenFilesCheck : public ::testing::Environment {
public:
    void SetUp() override { writtenFiles::checkEachWrite(kindProblem); }
    void TearDown() override { testSeams::recordFileWritten = nullptr; }
};

[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new WrittenFilesCheck);

} // namespace
