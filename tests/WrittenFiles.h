#pragma once
// Every record file the program writes, read back with the reader's own
// rules as it is written: a file the program writes and then refuses fails
// the running test, with the file and the refusal named.

#include "core/Saving_tools.h"
#include "core/procTools.h"
#include "core/testSeams.h"


#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <functional>
#include <utility>

namespace writtenFiles {

// Why a reader of the program refuses a list file of its kind that the
// record-file reader took; empty when it takes it.
using KindCheck = std::function<QString(const QString& file, const Value& list)>;

// While one lives, the files a test writes on purpose (hostile ones) are
// not read back.
class Unchecked {
public:
    Unchecked() { ++depth(); }
    ~Unchecked() { --depth(); }
    Unchecked(const Unchecked&) = delete;
    Unchecked& operator=(const Unchecked&) = delete;
    static std::atomic<int>& depth() {
        static std::atomic<int> d{0};
        return d;
    }
};

// Why the reader of `file` refuses it; empty when it takes it.
inline QString refusal(const QString& file, const KindCheck& kind) {
    if (file.endsWith(outExt::pro)) {
        try {
            loadRecord(file);
            return {};
        } catch (const std::exception& e) {
            return QString::fromStdString(e.what());
        }
    }
    const LoadedList loaded = loadList(file);
    if (!loaded.list) return loaded.error;
    return kind ? kind(file, *loaded.list) : QString();
}

// Switches the check on for the whole test program.
inline void checkEachWrite(KindCheck kind = {}) {
    testSeams::recordFileWritten = [kind](const QString& file) {
        if (Unchecked::depth() > 0) return;
        const QString why = refusal(file, kind);
        if (!why.isEmpty())
            ADD_FAILURE() << "The program wrote " << file.toStdString() << ", which its reader refuses:\n"
                          << why.toStdString();
    };
}

} // namespace writtenFiles
