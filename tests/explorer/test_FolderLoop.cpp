// The folder loop's dialog and rules: names of the copies, starting codes,
// option buttons, which step keeps a changed folder, the collapse, the
// progress and Cancel.

#include "explorer/CopyRoot.h"
#include "explorer/FolderLoop.h"
#include "explorer/ProcessFile.h"
#include "tests/waitFor.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace folderLoop;

// The members' order matters: C++ destroys them in reverse, so the dialog goes before the parent
// it was given and before the lists its body writes to. The body captures this, so a Loop has to
// stay at the address where it was built.
struct Loop {
    QWidget parent;
    QList<int> processed;
    QList<int> progressSeen;
    std::unique_ptr<FolderLoopDialog> dialog;
    Loop(int steps, QList<bool> offered, int folders) {
        QStringList names, icons, paths;
        for (int j = 0; j < steps; ++j)
            names << QStringLiteral("Step %1").arg(j + 1);
        for (int i = 0; i < folders; ++i)
            paths << QStringLiteral("/data/run_%1").arg(i);
        dialog = std::make_unique<FolderLoopDialog>(
            icons, names, offered, &parent,
            [this](int i, const QList<int>&) {
                // The bar is read before the folder is recorded, so progressSeen holds its value
                // on entry to the body. dialog is already assigned by then, because the folders
                // are processed after proceed, not during construction.
                progressSeen << dialog->progress_bar->value();
                processed << i;
            },
            paths, QStringLiteral("PIV process 1"));
        dialog->show();
    }
};

TEST(FolderLoop, CopiesAreNamedAfterTheFolderAndStayFileNames) {
    const struct {
        const char* folder;
        const char* name;
    } cases[]{
        {"/data/run_07", "PIV process 1 (.../run_07/)"},
        {"/data/run_07/", "PIV process 1 (.../run_07/)"},
        {"/data/..x", "PIV process 1 (.../..x/)"},
        {"/data/we\\ird", "PIV process 1 (.../we\\ird/)"},
    };
    for (const auto& c : cases) {
        // A trailing slash makes no difference: /data/run_07 and /data/run_07/ both give
        // (.../run_07/).
        const QString name = copyName(QStringLiteral("PIV process 1"), QString::fromUtf8(c.folder));
        EXPECT_EQ(name, QString::fromUtf8(c.name));
        // What Save as proposes for it stays inside the chosen folder.
        const QString stem = processFileStem(name);
        // The name itself holds slashes, and in the last case a backslash, so processFileStem has
        // to replace or drop them. Otherwise the proposed file would point into another folder.
        EXPECT_FALSE(stem.contains('/') || stem.contains('\\')) << stem.toStdString();
        EXPECT_NE(stem, "..");
    }
}

// A copy writing into the master's chosen folder gets the master's root,
// "_" and its folder's own name, numbered on while a root in use there
// clashes with it: the same root, or one whose run writes a file of the
// same name (a pair number, the sums, a disparity iteration after "_").
TEST(FolderLoop, ACopysRootNeverNamesAFileOfARootInUse) {
    const struct {
        QStringList used;
        const char* folder;
        const char* root;
        qsizetype bytes = 227; // the name part's bound
    } cases[]{
        {{"first"}, "/data/run/", "first_run"},
        {{"first", "first_run"}, "/other/run", "first_run-2"},
        {{"first", "first_run", "first_run-2"}, "/data/run", "first_run-3"},
        {{"first", "first_run_5"}, "/data/run", "first_run-2"},
        {{"first"}, "/data/3", "first_3-2"},
        {{"first"}, "/data/data", "first_data-2"},
        {{"first"}, "/data/it2", "first_it2-2"},
        {{"first"}, "/data/run3", "first_run3"},
        {{"first"}, "/data/camera", "first_camera"},
        // The folder's name is cut, before what is added and by whole characters.
        {{"first"}, "/data/nnnnnnnnnnnn", "first_nnnnnn", 12},
        {{"first", "first_nnnnnn"}, "/data/nnnnnnnnnnnn", "first_nnnn-2", 12},
        {{"first"}, "/data/\xc3\xa9\xc3\xa9\xc3\xa9", "first_\xc3\xa9", 9},
        {{"first"}, "/data/\xf0\x9f\x8c\x8a\xf0\x9f\x8c\x8a", "first_\xf0\x9f\x8c\x8a", 13},
        {{"first"}, "sub/nnnnnn", "first_nnn", 9},
    };
    for (const auto& c : cases) {
        // copyRoot knows nothing of the roots in use; it asks this predicate about its candidates.
        // With first, first_run and first_run-2 in use, the first two candidates for the folder
        // run clash and first_run-3 is taken.
        const auto taken = [&](const QString& root) {
            return std::any_of(c.used.begin(), c.used.end(), [&](const QString& u) { return rootsClash(u, root); });
        };
        // The bound counts UTF-8 bytes of the whole root, suffix included. With 12, first_ takes 6
        // and leaves six n; when -2 is needed, two of them give way. With 9, one two-byte letter
        // fits (8 bytes) and a second would make 10.
        EXPECT_EQ(copyRoot(QStringLiteral("first"), QString::fromUtf8(c.folder), taken, c.bytes),
                  QString::fromUtf8(c.root))
            << c.folder << " beside " << c.used.join(", ").toStdString();
    }
}

TEST(FolderLoop, StartingCodesAndTheStepThatKeepsAChangedFolder) {
    // The last step starts with a changed folder and the steps before it as copies, whether or not
    // they offer a folder button. A single step that offers none starts with no option.
    EXPECT_EQ(initialCodes({true, true}), QList<int>({copy, changeFolder}));
    EXPECT_EQ(initialCodes({false, true, true, true}), QList<int>({copy, copy, copy, changeFolder}));
    EXPECT_EQ(initialCodes({false}), QList<int>({none}));
    const struct {
        QList<int> codes;
        int first;
    } cases[]{
        {{copy, changeFolder}, 1},
        {{changeFolder, copy}, 0},
        {{changeFolder, folderLoop::link}, -1},
        {{copy, copy, changeFolder, folderLoop::link}, -1},
        {{changeFolder, folderLoop::link, copy, changeFolder}, 3},
        {{copy, copy}, -1},
        {{none}, -1},
    };
    // A link cancels the changed folders before it. In link's longest case, changeFolder at 0 is
    // followed by a link at 1, so the change at 3 is the one found; with nothing changed after the
    // last link the result is -1.
    for (const auto& c : cases)
        EXPECT_EQ(firstChangedStep(c.codes), c.first);
}

TEST(FolderLoop, ACopiedPreProcessingStepBeforeAChangedFolderStartsNeverRun) {
    const QList<bool> piv{true, false};                // pre-processing, PIV
    const QList<bool> stereo{false, true, false, false}; // calibration, pre-processing, disparity, stereo PIV
    const struct {
        const char* what;
        QList<int> codes;
        QList<bool> preProcessing;
        int first;
    } cases[]{
        {"PIV, default codes", {copy, changeFolder}, piv, 0},
        {"PIV, both folders changed", {changeFolder, changeFolder}, piv, 0},
        {"PIV, pre-processing linked", {folderLoop::link, changeFolder}, piv, 1},
        {"PIV, nothing changed", {copy, copy}, piv, -1},
        {"stereo, default codes: calibration kept", {copy, copy, copy, changeFolder}, stereo, 1},
        {"stereo, disparity linked with the pre-processing", {copy, copy, folderLoop::link, changeFolder}, stereo, 3},
        {"stereo, last step linked", {copy, copy, copy, folderLoop::link}, stereo, -1},
        {"pre-process", {changeFolder}, {true}, 0},
    };
    // The search starts at the step that keeps the changed folder and reaches back to a copied
    // pre-processing step. Stereo default codes change step 3 and reset from 1, leaving the
    // calibration at 0 alone; a link at step 2 stops the search, so the reset begins at 3.
    for (const auto& c : cases)
        EXPECT_EQ(firstResetStep(c.codes, c.preProcessing), c.first) << c.what;
}

TEST(FolderLoop, OptionButtonsAreExclusiveAndACalibrationStepHasNoFolderButton) {
    Loop w(2, {false, true}, 1);
    FolderLoopDialog& d = *w.dialog;
    EXPECT_EQ(d.step_options, QList<int>({copy, changeFolder}));
    // The slot stays in the group as a null pointer, so the option codes still index the buttons
    // directly.
    EXPECT_EQ(d.buttons_group[0][changeFolder], nullptr);
    EXPECT_EQ(d.height(), d.fullHeight());
    d.buttons_group[1][folderLoop::link]->click();
    EXPECT_EQ(d.step_options[1], folderLoop::link);
    EXPECT_TRUE(d.buttons_group[1][folderLoop::link]->isChecked());
    EXPECT_FALSE(d.buttons_group[1][changeFolder]->isChecked());
    // A second click on the checked button must not switch it off, or the step would be left
    // without an option.
    d.buttons_group[1][folderLoop::link]->click();
    EXPECT_TRUE(d.buttons_group[1][folderLoop::link]->isChecked()) << "an option that is on stays on";
    // The icon size follows the choice: the chosen option is drawn at 42 pixels, the others at 24.
    EXPECT_EQ(d.buttons_group[1][folderLoop::link]->iconSize(), QSize(42, 42));
    EXPECT_EQ(d.buttons_group[1][copy]->iconSize(), QSize(24, 24));
    EXPECT_EQ(d.buttons_group[0][copy]->toolTip(), "Copy the item");

    Loop single(1, {false}, 1);
    EXPECT_EQ(single.dialog->step_options, QList<int>({none}));
    // Null slots stand for buttons that are not offered and have to be skipped before use.
    for (QPushButton* b : single.dialog->buttons_group[0])
        if (b) { EXPECT_FALSE(b->isChecked()); }
}

TEST(FolderLoop, ProceedCollapsesThenProcessesEveryFolderInTurn) {
    Loop w(2, {true, true}, 3);
    FolderLoopDialog& d = *w.dialog;
    // The click returns before the collapse is over. The title and the hidden button can be
    // checked at once, while the folders are processed later, as waitFor lets events run.
    d.proceed_button->click();
    EXPECT_TRUE(d.proceed_button->isHidden());
    EXPECT_EQ(d.title_label->text(), "Preparing copy...");
    ASSERT_TRUE(waitFor([&] { return !d.isVisible(); }));
    EXPECT_EQ(w.processed, QList<int>({0, 1, 2}));
    // The bar lags behind the work: bodies 0 and 1 both see 0, and body 2 sees 1. It reaches the
    // folder count, 3, after the last body.
    EXPECT_EQ(w.progressSeen, QList<int>({0, 0, 1})) << "the bar shows the folder before each body";
    EXPECT_EQ(d.progress_bar->value(), 3);
    EXPECT_EQ(d.height(), FolderLoopDialog::compactHeight);
}

TEST(FolderLoop, CancelDuringTheCollapseProcessesNothing) {
    Loop w(2, {true, true}, 3);
    FolderLoopDialog& d = *w.dialog;
    d.proceed_button->click();
    // No events are processed between the two clicks, so Cancel arrives while the collapse is
    // still pending. It is remembered rather than acted on at once, and no folder is started.
    d.cancel_button->click();
    EXPECT_TRUE(d.isVisible()) << "closes when the collapse ends";
    ASSERT_TRUE(waitFor([&] { return !d.isVisible(); }));
    EXPECT_TRUE(w.processed.isEmpty());
}

TEST(FolderLoop, AFailingFolderEndsTheLoopAndKeepsWhatWasMade) {
    QWidget parent;
    QList<int> done;
    FolderLoopDialog d({}, {"Step 1"}, {true}, &parent,
                       [&](int i, const QList<int>&) {
                           // The second folder throws, so /c is not reached. The dialog must catch
                           // this itself, since Qt does not support exceptions passing through its
                           // event loop.
                           if (i == 1) throw std::runtime_error("unreadable folder");
                           done << i;
                       },
                       {"/a", "/b", "/c"}, "P");
    d.show();
    d.proceed();
    QApplication::processEvents();
    ASSERT_TRUE(waitFor([&] { return !d.loop_running; }));
    EXPECT_EQ(done, QList<int>({0}));
    // A loop that completes closes the dialog, but a failed one leaves it open. With no loop
    // running, Cancel closes it immediately.
    EXPECT_TRUE(d.isVisible()) << "Cancel closes it";
    d.cancel_button->click();
    EXPECT_FALSE(d.isVisible());
}

} // namespace
