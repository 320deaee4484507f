// More pairs than a run may hold: a folder whose numbers give more pairs
// than that, set in the Input tab as a user sets it, stops at the limit and
// the tab says so; the workspace saved then opens again, with File > Open
// and as the last workspace at the next start. A list file longer than the
// limit is refused with a warning where the user read it.

#include "JourneyWindow.h"

#include "core/RecordSchema.h"
#include "core/procTools.h"

#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QSaveFile>

namespace {

constexpr int kFarNumber = 1100000;

// Frames a and b of the first and of the last pair of a long recording.
void writeTwoPairsFarApart(const QString& folder) {
    QImage image(4, 4, QImage::Format_Grayscale8);
    image.fill(0);
    for (const int n : {1, kFarNumber})
        for (const QChar frame : {QChar('a'), QChar('b')})
            ASSERT_TRUE(image.save(folder + frame + QStringLiteral("%1.png").arg(n, 7, 10, QLatin1Char('0'))));
}

// A list file of `pairs` lines naming frames a and b of image 1.
void writeListFile(const QString& file, int pairs) {
    const QByteArray line("a0000001.png, b0000001.png\n");
    QByteArray text;
    text.reserve(line.size() * pairs);
    for (int k = 0; k < pairs; ++k) text += line;
    QSaveFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
    ASSERT_TRUE(out.commit());
}

} // namespace

class PairsLimitTest : public JourneyWindowTest {
protected:
    QString folder(const QString& name) {
        const QString f = QDir(tmp.path()).canonicalPath() + QLatin1Char('/') + name + QLatin1Char('/');
        QDir().mkpath(f);
        return f;
    }
    // The folder typed into the Input tab with real keys and Enter; waits
    // for the scan and the import into the record (the panel fills its rows
    // meanwhile, a batch at a time).
    void typeFolderWithKeys(const QString& path) {
        QLineEdit* field = input().inpUi().line_edit_path;
        field->setFocus(Qt::MouseFocusReason);
        field->selectAll();
        QTest::keyClicks(field, path);
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(waitFor(
            [&] {
                return input().TABpar()["path"].toText() == path && !input().FlagAsyncCallEvaluation() &&
                       inputImport::firstListLength(input().TABpar()["imList"]) > 0;
            },
            120000));
        QApplication::processEvents();
    }
    QLabel* pairsLimitLabel() { return input().findChild<QLabel*>(QStringLiteral("label_pairs_limit")); }
    void grab(const QString& name) {
        if (const QString dir = qEnvironmentVariable("FLUXA_GRAB_DIR"); !dir.isEmpty())
            input().grab().save(dir + QLatin1Char('/') + name);
    }
};

TEST_F(PairsLimitTest, AFolderGivingMorePairsThanARunHoldsStopsAtTheLimitAndItsWorkspaceReopens) {
    const QString images = folder(QStringLiteral("images"));
    writeTwoPairsFarApart(images);
    make();
    window->resize(1400, 900);
    newProcess(ProcessTypes::piv);
    ASSERT_FALSE(HasFatalFailure());
    showStep(StepTypes::piv);
    collectBoxes();

    typeFolderWithKeys(images);
    ASSERT_FALSE(HasFatalFailure());
    const int limit = recordSchema::kMaxPairs;
    EXPECT_EQ(input().TABpar()["npairs"].toInt(), limit);
    EXPECT_EQ(inputImport::firstListLength(input().TABpar()["imList"]), limit);
    EXPECT_EQ(input().inpUi().spin_npairs->maximum(), limit);
    const QLabel* said = pairsLimitLabel();
    EXPECT_TRUE(said && said->isVisibleTo(&input())) << "the tab says why the pairs stop";
    const QString text = said ? said->text() : QString();
    EXPECT_TRUE(text.contains(QString::number(kFarNumber))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::number(limit))) << text.toStdString();
    grab(QStringLiteral("pairsLimit.png"));
    // Its red follows the colour mode the user picks in the header.
    const auto pickColourMode = [this](const QString& mode) {
        auto* menu = form().button_colormode->findChild<QMenu*>();
        ASSERT_TRUE(menu);
        for (QAction* a : menu->actions())
            if (a->text() == mode) a->trigger();
        QApplication::processEvents();
    };
    for (const auto& [mode, red] : {std::pair{"Dark", "rgb(255, 125, 125)"}, std::pair{"Light", "rgb(200, 0, 0)"}}) {
        pickColourMode(QLatin1String(mode));
        EXPECT_TRUE(said && said->styleSheet().contains(QLatin1String(red)))
            << mode << ": " << (said ? said->styleSheet().toStdString() : std::string());
    }

    // Saved and opened again with File > Open.
    const QString saved = tmp.filePath(QStringLiteral("long"));
    window->files().fileDialogs().saveFile = [saved](QWidget*, const QString&, const QString&, const QString&) {
        return saved;
    };
    form().actionSaveas->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(QFileInfo::exists(saved + outExt::wksp));
    window->files().fileDialogs().openFile = [saved](QWidget*, const QString&, const QString&, const QString&) {
        return saved + outExt::wksp;
    };
    form().actionOpen->trigger();
    QApplication::processEvents();
    EXPECT_EQ(boxes, QStringList{"Are you sure you want to proceed with loading a previous workspace?"});
    const auto expectTheListStopsAtTheLimit = [&] {
        const Value* versions = tabVersions(window->itemList(), "Input", ItemAddress::of(0, 0, 0, 1, 0));
        ASSERT_TRUE(versions && versions->size() > 0);
        EXPECT_EQ(inputImport::firstListLength((*versions)[versions->size() - 1].record()["imList"]), limit);
    };
    expectTheListStopsAtTheLimit();
    EXPECT_EQ(window->itemList().list()[0].size(), 1u);

    // Quit, and the next start takes the last workspace.
    window->close();
    QApplication::processEvents();
    ASSERT_TRUE(window->FlagClosing());
    window.reset();
    boxes.clear();
    answered.clear();
    make();
    collectBoxes();
    QApplication::processEvents();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_TRUE(QFileInfo::exists(lastcfgname()));
    EXPECT_FALSE(QFileInfo::exists(lastcfgname() + QStringLiteral(".bak")));
    ASSERT_EQ(window->itemList().list()[0].size(), 1u);
    expectTheListStopsAtTheLimit();
}

TEST_F(PairsLimitTest, AListFileLongerThanARunHoldsIsRefusedWithAWarning) {
    const QString images = folder(QStringLiteral("images"));
    QImage image(4, 4, QImage::Format_Grayscale8);
    image.fill(0);
    for (const char* name : {"a0000001.png", "b0000001.png"})
        ASSERT_TRUE(image.save(images + QString::fromLatin1(name)));
    const QString list = tmp.filePath(QStringLiteral("long.txt"));
    writeListFile(list, recordSchema::kMaxPairs + 1);
    ASSERT_FALSE(HasFatalFailure());
    make();
    newProcess(ProcessTypes::piv);
    ASSERT_FALSE(HasFatalFailure());
    showStep(StepTypes::piv);
    typeFolderWithKeys(images);
    ASSERT_FALSE(HasFatalFailure());
    const Value before = input().TABpar()["imList"];
    ASSERT_EQ(inputImport::firstListLength(before), 1);

    // The list file chosen in the file dialog as a user chooses it.
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(list);
        static_cast<QDialog*>(dialog)->accept(); // Open, as the button does
    });
    collectBoxes();
    input().imTreeWidget()->button(QStringLiteral("read_list"))->click();
    ASSERT_TRUE(waitFor([&] { return !input().imTreeWidget()->imTree->itemWorker; }, 120000));
    QApplication::processEvents();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].contains(QString::number(recordSchema::kMaxPairs + 1))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(QString::number(recordSchema::kMaxPairs))) << boxes[0].toStdString();
    EXPECT_EQ(input().TABpar()["imList"], before);
    EXPECT_EQ(input().imTreeWidget()->pairList()->imList(), before);
}
