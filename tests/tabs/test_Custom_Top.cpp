// The custom types dialog: moves, names, deletions and imports of
// configuration files.

#include "tabs/process/Custom_Top.h"

#include "ui_Custom_Top.h"

#include "core/Fluxa_pypacks.h"
#include "core/procTools.h"
#include "tabs/process/Custom_library.h"
#include "tests/ModalTools.h"
#include "tests/waitFor.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

const ProcStep kPiv{ProcessTypes::piv, StepTypes::piv};

class CustomTopTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir(pro_path()).removeRecursively();
        QDir().mkpath(pro_path());
    }
    void TearDown() override { QDir(pro_path()).removeRecursively(); }
    static void library(const QStringList& names) {
        for (const QString& n : names) CustomLibrary::writeType(PROpar(3, {64}, {32}, kPiv), n);
        CustomLibrary::rewriteCustomList(names);
    }
    static QStringList texts(Custom_Top& d) {
        QStringList out;
        for (auto* item : d.queue) out << item->text(0);
        return out;
    }
    static void write(const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

} // namespace

TEST_F(CustomTopTest, EmptyLibraryAndButtonStates) {
    Custom_Top empty;
    EXPECT_TRUE(empty.queue.isEmpty());
    EXPECT_FALSE(empty.ui().button_up->isEnabled());
    EXPECT_FALSE(empty.ui().button_down->isEnabled());
    EXPECT_TRUE(empty.ui().button_delete->isHidden());
    EXPECT_EQ(empty.windowTitle(), "Custom types of process");
    empty.save_and_close();
    EXPECT_TRUE(QFile::exists(CustomLibrary::custom_list_file()));
    EXPECT_TRUE(CustomLibrary::readCustomListFile().isEmpty());

    library({"a", "b", "c"});
    Custom_Top d;
    EXPECT_EQ(texts(d), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(d.ui().tree->currentItem()->text(0), "c"); // the last row is current
    EXPECT_FALSE(d.ui().button_down->isEnabled());
    d.ui().tree->setCurrentItem(d.queue.first());
    EXPECT_FALSE(d.ui().button_up->isEnabled());
    d.moveupdown(-1); // nothing above the first row
    d.moveupdown(+1);
    EXPECT_EQ(texts(d), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(d.custom_list, (QStringList{"b", "a", "c"}));
}

TEST_F(CustomTopTest, NamesDeletionsAndSave) {
    library({"a", "b", "c"});
    Custom_Top d;
    QTreeWidgetItem* a = d.queue[0];
    QTreeWidgetItem* b = d.queue[1];
    // The name of another row: refused with a warning.
    whenModal([](QWidget* box) { qobject_cast<QDialog*>(box)->done(0); });
    a->setText(0, "b");
    EXPECT_EQ(a->text(0), "a");
    // A new name, discarded, then given again.
    a->setText(0, "x");
    d.ui().tree->setCurrentItem(a);
    EXPECT_FALSE(a->icon(0).isNull());
    d.undo();
    EXPECT_EQ(a->text(0), "a");
    EXPECT_TRUE(a->icon(0).isNull());
    // Mark b, then give a the name b: Save removes b first.
    d.ui().tree->setCurrentItem(b);
    d.removeItem();
    EXPECT_TRUE(b->font(0).strikeOut());
    EXPECT_FALSE(d.ui().button_restore->isHidden());
    a->setText(0, "b");
    // No keeps the dialog and the files.
    whenModal([](QWidget* box) { buttonWithText(box, "No")->click(); });
    d.save_and_close();
    EXPECT_TRUE(QFile::exists(CustomLibrary::typeFile("a")));
    whenModal([](QWidget* box) { buttonWithText(box, "Yes")->click(); });
    d.save_and_close();
    EXPECT_EQ(d.result(), 1);
    EXPECT_FALSE(QFile::exists(CustomLibrary::typeFile("a")));
    EXPECT_TRUE(QFile::exists(CustomLibrary::typeFile("b")));
    EXPECT_EQ(CustomLibrary::readCustomListFile(), (QStringList{"b", "c"}));
}

// A name that no file can take is refused at the rename, with a warning;
// the row and the file keep their name.
TEST_F(CustomTopTest, InvalidNewNamesKeepTheFile) {
    library({"a"});
    write(CustomLibrary::typeFile("other"), "{}"); // a file that is not listed
    Custom_Top d;
    QTreeWidgetItem* a = d.queue[0];
    const QString slash = QStringLiteral("The name holds \"/\" or \"\\\", which a custom type's name may not.");
    for (const auto& [name, why] : {std::pair{"x/y", slash}, {"x\\y", slash},
                                    {"..", QStringLiteral("The name \"..\" names a folder.")},
                                    {"   ", QStringLiteral("The name is blanks only.")}}) {
        SCOPED_TRACE(name);
        QString told;
        whenModal([&told](QWidget* box) {
            if (auto* b = qobject_cast<QMessageBox*>(box)) told = b->text();
            qobject_cast<QDialog*>(box)->done(0);
        });
        a->setText(0, QString::fromLatin1(name));
        EXPECT_EQ(told, "Invalid root name! Please, retry.\n" + why);
        EXPECT_EQ(a->text(0), "a");
    }
    d.save_and_close();
    EXPECT_TRUE(QFile::exists(CustomLibrary::typeFile("a")));
    EXPECT_EQ(CustomLibrary::readCustomListFile(), QStringList{"a"});
}

// Half a character (a surrogate without its pair) pasted into a row's
// editor (F2) is dropped as it is pasted: the row shows the name it saves.
TEST_F(CustomTopTest, AHalfCharacterPastedIntoANameIsDropped) {
    library({"a"});
    Custom_Top d;
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    QTreeWidget* tree = d.ui().tree;
    tree->setCurrentItem(d.queue[0]);
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_F2); // the edit button's shortcut
    ASSERT_TRUE(waitFor([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QGuiApplication::clipboard()->setText(QStringLiteral("ty") + QChar(0xd800) + QStringLiteral("pe"));
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(d.queue[0]->text(0), "type");
    d.save_and_close();
    EXPECT_EQ(CustomLibrary::readCustomListFile(), QStringList{"type"});
}

// A configuration file may give its windowing rows apart from its window
// rows (the engine repeats the last row): the custom type made from it
// holds one per window row, as the Process tab keeps them, and is offered
// again.
TEST_F(CustomTopTest, AnImportWhoseWindowingRowsDifferFromItsWindowsIsOffered) {
    QTemporaryDir dir;
    QFile golden(QStringLiteral(FLUXA_PROCESSING_DATA "/standard.cfg"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    const QByteArray text = golden.readAll();
    using Edits = std::vector<std::pair<QByteArray, QByteArray>>;
    const struct {
        const char* name;
        Edits edits; // every occurrence replaced
        std::size_t rows;
    } cases[] = {
        {"fewer", {{"[ 128 64  32 ],", "[ 128 64  32 16 ],"}, {"[ 64  16  8  ],", "[ 64  16  8  4 ],"}}, 4},
        {"more", {{"[ -4  -4  -4 ],", "[ -4  -4  -4 -4 -4 ],"}}, 3},
    };
    Custom_Top d;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray changed = text;
        for (const auto& [from, to] : c.edits) {
            ASSERT_TRUE(changed.contains(from));
            changed.replace(from, to);
        }
        const QString file = dir.filePath(QLatin1String(c.name) + ".cfg");
        write(file, changed);
        EXPECT_TRUE(boxesDuring([&] { d.importFile(file); }).isEmpty());
        const auto record = CustomLibrary::readType(CustomLibrary::typeFile(QLatin1String(c.name)));
        EXPECT_EQ((*record)["Nit"].toInt(), int(c.rows));
        for (const char* row : {"vFlagCalcVel", "vFlagWindowing", "vSemiDimCalcVel", "vMaxDisp", "vDC"})
            EXPECT_EQ((*record)[QLatin1String(row)].size(), c.rows) << row;
    }
    EXPECT_EQ(CustomLibrary::setCustomList([](std::unique_ptr<PROpar>, const QString&) {}),
              (QStringList{"fewer", "more"}));
}

TEST_F(CustomTopTest, ImportsRoundingAndEngineErrors) {
    QTemporaryDir dir;
    const QString cfg = QStringLiteral(FLUXA_PROCESSING_DATA "/standard.cfg");
    QFile golden(cfg);
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    QByteArray text = golden.readAll();
    ASSERT_TRUE(text.contains("[ 2 3],"));
    text.replace("[ 2 3],", "[ 0.123456 3],");
    write(dir.filePath("run.a.cfg"), text);
    Custom_Top d;
    for (int k = 0; k < 3; ++k) d.importFile(dir.filePath("run.a.cfg"));
    EXPECT_EQ(d.custom_list, (QStringList{"run", "run_0", "run_1"}));
    const auto record = CustomLibrary::readType(CustomLibrary::typeFile("run_1"));
    EXPECT_DOUBLE_EQ((*record)["SogliaNoise"].toDouble(), 0.1235);
    EXPECT_EQ((*record)["top"].toInt(), 0);
    EXPECT_EQ((*record)["name"].toText(), "run_1");

    // A file the engine refuses: its message without the engine's header.
    write(dir.filePath("broken.cfg"), "not a configuration\n");
    QString shown;
    whenModal([&](QWidget* box) {
        shown = qobject_cast<QMessageBox*>(box)->text();
        qobject_cast<QDialog*>(box)->done(0);
    });
    d.importFile(dir.filePath("broken.cfg"));
    EXPECT_TRUE(shown.startsWith("Error while importing " + dir.filePath("broken.cfg") + ":\n")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("\n\n\n"));
    EXPECT_EQ(d.custom_list.size(), 3);

    // Cancel keeps the imports.
    d.done(0);
    EXPECT_EQ(CustomLibrary::setCustomList([](std::unique_ptr<PROpar>, const QString&) {}),
              (QStringList{"run", "run_0", "run_1"}));
}
