#pragma once
// A window driven as a user drives it: processes added with their buttons,
// steps clicked in the process list, linked, copied, switched on and off,
// processes copied, pasted, deleted, restored and looped over folders, each
// command saying what it did (empty when the window offered nothing).

#include "JourneyFixture.h"

#include "app/StepCopyLink.h"
#include "explorer/FolderLoop.h"
#include "explorer/TreeCommands.h"

#include <QTreeWidget>

#include <iterator>

class WindowCommandsTest : public JourneyTest {
protected:
    void TearDown() override {
        ProcessTreeCommands::saveFileDialog = nullptr;
        ProcessTreeCommands::openFileDialog = nullptr;
        ProcessLoop::chooseDirectories = nullptr;
        ProcessLoop::runDialog = nullptr;
        JourneyTest::TearDown();
    }

    // ------------------------------------------------------------ the window

    ProcessTree& list() { return *explorer().processTree; }
    ProcessTree& bin() { return *explorer().binTree; }
    int projectCount() { return int(window->itemList()[0].size()); }
    int currentProject() {
        const Value& p = window->TREpar()["project"];
        return p.isNumber() ? p.toInt() : -1;
    }

    void SetUp() override {
        JourneyTest::SetUp();
        // Boxes are answered across windows, those of a start included.
        collectBoxes(BoxAnswer::defaultButton, &boxOwner);
    }

    // A fresh window with one new project; the sequence's files go to a
    // folder of its own.
    void start(const QString& name) { startIn(tmp.filePath(name) + QLatin1Char('/')); }
    void startIn(const QString& files) {
        folder = files;
        QDir().mkpath(folder);
        window.reset();
        QFile::remove(lastcfgname());
        make();
        window->show();
        ASSERT_TRUE(waitForPool());
        explorer().projectActionBar->button("new")->click();
        QApplication::processEvents();
    }

    // A click on the part of the row the user sees (a scroll bar may cover
    // the rest of it).
    void clickRow(QTreeWidget& tree, QTreeWidgetItem* item) {
        tree.scrollToItem(item);
        const QRect seen = tree.visualItemRect(item).intersected(tree.viewport()->rect());
        ASSERT_FALSE(seen.isEmpty()) << "the row cannot be seen";
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(seen.left() + 5, seen.center().y()));
        QApplication::processEvents();
    }
    void showBin() {
        if (!bin().isVisible()) explorer().binButton->click();
        QApplication::processEvents();
    }
    bool clickProcess(ProcessTree& tree, int row) {
        if (row < 0 || row >= tree.topLevelItemCount()) return false;
        if (&tree == &bin()) showBin();
        clickRow(tree, tree.topLevelItem(row));
        return true;
    }
    // The visible step rows of process `row` of the list.
    QList<int> visibleSteps(int row) {
        QList<int> out;
        if (row < 0 || row >= list().topLevelItemCount()) return out;
        QTreeWidgetItem* p = list().topLevelItem(row);
        for (int c = 0; c < p->childCount(); ++c)
            if (!p->child(c)->isHidden()) out << c;
        return out;
    }
    // The process row or step row a selection record names.
    void showSelection(const TABpar& selection) {
        ProcessTree& tree = selection.intOr(QStringLiteral("tree"), 0) == 1 ? bin() : list();
        const int row = selection.intOr(QStringLiteral("process"), -1);
        const int step = selection.intOr(QStringLiteral("step"), 0);
        if (!clickProcess(tree, row) || step <= 0 || step > tree.topLevelItem(row)->childCount()) return;
        QTreeWidgetItem* child = tree.topLevelItem(row)->child(step - 1);
        if (child->isHidden()) return;
        tree.topLevelItem(row)->setExpanded(true);
        clickRow(tree, child);
    }
    bool clickStep(int row, int c) {
        if (!visibleSteps(row).contains(c)) return false;
        QTreeWidgetItem* p = list().topLevelItem(row);
        p->setExpanded(true);
        clickRow(list(), p->child(c));
        return true;
    }
    static bool usable(QAbstractButton* b) { return b && b->isVisible() && b->isEnabled(); }

    // ------------------------------------------------------------ commands
    // Each returns what it did, or empty when the window offered nothing.

    QString addProcess(int type) {
        DraggableButton* b = explorer().processButtonBar->buttons.value(type);
        if (!b) return {};
        QTest::mouseDClick(b, Qt::LeftButton);
        QApplication::processEvents();
        return QStringLiteral("new process of type %1").arg(type);
    }
    // A click on the step's link or copy button and the candidate `choice`
    // (modulo their number) in its popup.
    QString linkOrCopy(int row, int c, bool link, int choice) {
        if (!clickStep(row, c)) return {};
        QPushButton* b = link ? form().button_link_step : form().button_copy_step;
        if (!usable(b) || b->isChecked()) return {};
        QString chosen;
        window->stepCopyLink().chooseStep = [&](const QString&, const QIcon&,
                                                const ValueMap& candidates) -> std::optional<QString> {
            if (candidates.empty()) return std::nullopt;
            auto it = candidates.begin();
            std::advance(it, choice % int(candidates.size()));
            chosen = it->first.text();
            return chosen;
        };
        QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
        if (chosen.isEmpty()) return {};
        return QStringLiteral("%1 step %2 of process %3 to \"%4\"")
            .arg(link ? QStringLiteral("link") : QStringLiteral("copy"))
            .arg(c)
            .arg(row + 1)
            .arg(chosen);
    }
    QString unlink(int row, int c) {
        if (!clickStep(row, c)) return {};
        QPushButton* b = form().button_link_step;
        if (!usable(b) || !b->isChecked()) return {};
        QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
        return QStringLiteral("unlink step %1 of process %2").arg(c).arg(row + 1);
    }
    QString copyProcess(int row) {
        if (!clickProcess(list(), row)) return {};
        explorer().processActionBar->button("copy")->click();
        QApplication::processEvents();
        return QStringLiteral("copy process %1").arg(row + 1);
    }
    QString paste(bool intoBin, int row, bool above) {
        ProcessTree& tree = intoBin ? bin() : list();
        if (tree.topLevelItemCount() > 0 && !clickProcess(tree, row % tree.topLevelItemCount())) return {};
        ActionButtonBar* bar = intoBin ? explorer().binActionBar : explorer().processActionBar;
        QToolButton* b = bar->button(above ? "paste_above" : "paste_below");
        if (!usable(b)) return {};
        b->click();
        QApplication::processEvents();
        return QStringLiteral("paste %1 row %2 of the %3")
            .arg(above ? QStringLiteral("above") : QStringLiteral("below"))
            .arg(row + 1)
            .arg(intoBin ? QStringLiteral("bin") : QStringLiteral("list"));
    }
    QString deleteProcess(int row) {
        if (!clickProcess(list(), row)) return {};
        explorer().processActionBar->button("delete")->click();
        QApplication::processEvents();
        return QStringLiteral("delete process %1").arg(row + 1);
    }
    QString restoreProcess(int row) {
        if (!clickProcess(bin(), row)) return {};
        QToolButton* b = explorer().binActionBar->button("restore");
        if (!usable(b)) return {};
        b->click();
        QApplication::processEvents();
        return QStringLiteral("restore row %1 of the bin").arg(row + 1);
    }
    // An optional step switched on or off with its step button.
    QString toggleStep(int row, int choice) {
        if (!clickProcess(list(), row)) return {};
        QList<StepButton*> offered;
        for (int type : explorer().stepButtonBar->order)
            if (StepButton* b = explorer().stepButtonBar->buttons.value(type); usable(b)) offered << b;
        if (offered.isEmpty()) return {};
        StepButton* b = offered[choice % offered.size()];
        b->click();
        QApplication::processEvents();
        return QStringLiteral("step button of step type %1 of process %2").arg(b->type()).arg(row + 1);
    }
    // "Copy for process loop" over `folders` with the step codes `codes`
    // (a code the step does not offer keeps the dialog's own).
    QString folderLoop(int row, const QStringList& folders, const QList<int>& codes) {
        if (!clickProcess(list(), row)) return {};
        ProcessLoop::chooseDirectories = [folders](QWidget*) { return folders; };
        QList<int> given;
        ProcessLoop::runDialog = [&](FolderLoopDialog& d) {
            d.show();
            for (int j = 0; j < d.nstep && j < codes.size(); ++j)
                if (QPushButton* b = d.buttons_group[j][codes[j]]) b->click();
            given = d.step_options;
            buttonWithText(&d, QStringLiteral("Proceed"))->click();
            waitFor([&] { return !d.isVisible(); }, 20000);
        };
        QTest::keyClick(&list(), Qt::Key_L, Qt::ControlModifier);
        ProcessLoop::chooseDirectories = nullptr;
        ProcessLoop::runDialog = nullptr;
        QStringList codesText;
        for (int c : given) codesText << QString::number(c);
        return QStringLiteral("folder loop of process %1 over %2 folders, codes %3")
            .arg(row + 1)
            .arg(folders.size())
            .arg(codesText.join(QLatin1Char(' ')));
    }

    QString run() {
        const int from = boxes.size();
        pressRun();
        EXPECT_EQ(boxes.size(), from) << "Run: " << boxes.mid(from).join("\n").toStdString();
        return QStringLiteral("run");
    }

    static FileDialogs::Ask answer(const QString& file) {
        return [file](QWidget*, const QString&, const QString&, const QString&) { return file; };
    }
    void did(const QString& what) {
        if (!what.isEmpty()) done << what;
    }

    // A PIV process whose PIV step reads the test's images, ready to run.
    void runnablePiv() {
        did(addProcess(ProcessTypes::piv));
        ASSERT_TRUE(clickStep(list().topLevelItemCount() - 1, 1));
        typeImageFolder(imgFolder());
        QDir().mkpath(folder + QStringLiteral("results/"));
        chooseOutput(folder + QStringLiteral("results/"), QStringLiteral("first"));
        choosePreset(QStringLiteral("preview"));
        did(QStringLiteral("images and output of the PIV step of process %1").arg(list().topLevelItemCount()));
    }

    QObject boxOwner;
    QString folder;   // the files of the sequence
    QStringList done; // what the commands did
};
