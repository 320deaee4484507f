#pragma once
// A main window built offscreen, with helpers to wait for its pool and to
// count the threads of the process.

#include "WindowStore.h"

#include "app/Inheritance.h"
#include "app/WorkerPool.h"
#include "app/gFluxa.h"
#include "core/Fluxa_pypacks.h"
#include "core/testSeams.h"
#include "explorer/Fluxa_Explorer.h"
#include "explorer/ProcessStore.h"
#include "explorer/ProcessTree.h"
#include "explorer/StepItemWidget.h"
#include "gui/gPalette.h"
#include "tests/waitFor.h"
#include "ui_gFluxa.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Threads of this process (Linux).
inline int threadCount() { return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests run side by side: each has its own home, hence its own
        // last-workspace file.
        qputenv("HOME", home_.path().toUtf8());
        loadFluxaPypacks();
        QFile::remove(lastcfgname());
    }
    void TearDown() override {
        window.reset();
        testSeams::parPoolStart = nullptr;
        FlagStopWorkers.store(0);
    }
    gFluxa& make() {
        window = std::make_unique<gFluxa>(false, qApp, captureSystemPalette());
        return *window;
    }
    // The status the explorer's row of step `c` of process row `row` shows
    // (its mark's tooltip).
    QString stepMark(int row, int c) {
        ProcessTree* tree = window->form().Explorer->processTree;
        QTreeWidgetItem* item = tree->topLevelItem(row);
        item = item ? item->child(c) : nullptr;
        auto* w = item ? qobject_cast<StepItemWidget*>(tree->itemWidget(item, 1)) : nullptr;
        return w ? w->label->toolTip() : QStringLiteral("(no row)");
    }
    // Shows child `c` of process row `row`, as a click on its row does.
    void clickStepRow(int row, int c) {
        Fluxa_Explorer& explorer = *window->form().Explorer;
        ProcessTree* tree = explorer.processTree;
        tree->setCurrentItem(tree->topLevelItem(row)->child(c));
        explorer.processTree_item_selection(tree);
        QApplication::processEvents();
    }
    bool waitForPool() {
        return waitFor(
            [this] { return window->workerPool().FlagParPoolInit() || window->workerPool().FlagParPoolFailed(); });
    }
    QTemporaryDir home_;
    std::unique_ptr<gFluxa> window;
};
