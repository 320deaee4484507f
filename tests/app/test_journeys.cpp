// Whole jobs through the window, as a user does them: the explorer's
// buttons, the tabs' own widgets, Run, the result files on disk, the
// workspace saved and opened again by a new window. A run paused, quit and
// run again is walked through in test_journeyInterruptions.cpp.

#include "JourneyFixture.h"
#include "readText.h"
#include "core/ItemAddress.h"

#include "explorer/StepItemWidget.h"
#include "gui/addwidgets_ps.h"
#include "gui/plot/PlotQuiver.h"
#include "tabs/log/Log_Tab.h"
#include "tabs/vis/Vis_Tab.h"
#include "ui_Log_Tab.h"
#include "ui_Vis_Tab.h"

#include <QClipboard>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTextEdit>

#include <algorithm>
#include <functional>

namespace {

// The same values, whatever the order the two arrays keep them in.
bool sameValues(const NdArray& shown, const MatVar& file) {
    if (shown.size() != file.data.size()) return false;
    std::vector<double> a(shown.size()), b = file.data;
    for (std::size_t k = 0; k < a.size(); ++k) a[k] = shown.at(k);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    for (std::size_t k = 0; k < a.size(); ++k)
        if (std::abs(a[k] - b[k]) > 1e-12 * (1 + std::abs(b[k]))) return false;
    return true;
}

} // namespace

TEST_F(JourneyTest, FirstPlanarPivFromAnEmptyWindowToASavedWorkspace) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    for (int s : {0, 1}) EXPECT_EQ(item(s)["flagRun"].toInt(), RunState::notRun) << s;

    pressRun();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    for (int s : {0, 1}) {
        EXPECT_EQ(item(s)["flagRun"].toInt(), RunState::finalized) << s;
        EXPECT_EQ(item(s)["progress"].toInt(), kPairs) << s;
    }
    // The Log tab of the shown step at 100 %.
    QProgressBar* logBar = dynamic_cast<Log_Tab*>(window->w_Log())->logUi().progress_Proc;
    EXPECT_EQ(logBar->value(), kPairs);
    EXPECT_EQ(logBar->maximum(), kPairs);
    const QString name = item(1).procdata()["name_proc"].toText();
    EXPECT_TRUE(window->w_Log()->TABpar()["text"].toText().contains(name));
    // The mean field is the displacement the images carry.
    expectTheImagesMean();
    const auto mean = readMat(resultRoot() + ".mat");
    ASSERT_TRUE(mean);
    EXPECT_NEAR(std::abs(meanOf((*mean)["V"])), std::abs(kV), 0.05);
    for (int n = 1; n <= kPairs; ++n) EXPECT_TRUE(QFileInfo::exists(resultRoot() + QStringLiteral("_%1.mat").arg(n)));

    // The Vis tab, brought into view with its button, shows that mean
    // field (a plot off screen is drawn once seen); vectors chosen as a user
    // does.
    Vis_Tab& vis = visTab();
    ASSERT_TRUE(vis.buttonTab());
    vis.buttonTab()->click();
    ASSERT_TRUE(waitFor([&] { return !vis.liveDrawPending() && vis.vis()["img"].toInt() == 0; }))
        << "img " << vis.vis()["img"].toInt();
    QComboBox* rep = vis.visUi().combo_field_rep;
    rep->setCurrentIndex(rep->findText("vectors"));
    emit rep->activated(rep->currentIndex());
    QApplication::processEvents();
    EXPECT_EQ(vis.vis()["img"].toInt(), 0) << "the mean field";
    EXPECT_EQ(vis.vis()["type"].toInt(), 1);
    EXPECT_EQ(vis.vis()["field_rep"].toInt(), 1);
    EXPECT_EQ(vis.vis()["result_file_Mean"].toText(), resultRoot() + ".mat");
    for (const char* name : {"U", "V"}) {
        const NdArray* shown = vis.result.find(QString::fromLatin1(name));
        ASSERT_TRUE(shown) << name;
        EXPECT_TRUE(sameValues(*shown, (*mean)[name])) << name;
    }
    ASSERT_TRUE(waitFor([&] { return vis.imgshow && vis.qui; }));
    EXPECT_GT(vis.qui->arrowCount(), 0);
    for (int s : {0, 1}) EXPECT_EQ(item(s)["flagRun"].toInt(), RunState::finalized) << s << ": a Vis edit keeps the step done";

    // File > Save as, then quit: the next start reopens the workspace; File
    // > Open brings the saved file back into an empty window.
    const QString file = tmp.filePath("journey");
    window->files().fileDialogs().saveFile = [&](QWidget*, const QString&, const QString&, const QString&) { return file; };
    form().actionSaveas->trigger();
    const QString saved = file + ".fluxa_wksp";
    ASSERT_TRUE(QFileInfo::exists(saved));
    EXPECT_TRUE(window->GFLpar()["FlagSaved"].toBool());
    window->correctClose();
    window.reset();
    boxes.clear();
    make();
    collectBoxes();
    ASSERT_TRUE(waitForPool());
    ASSERT_EQ(window->itemList().list()[0].size(), 1u);
    for (int s : {0, 1}) EXPECT_EQ(item(s)["flagRun"].toInt(), RunState::finalized) << s;
    window.reset();
    QFile::remove(lastcfgname());
    make();
    collectBoxes();
    ASSERT_EQ(window->itemList().list()[0].size(), 0u);
    window->files().fileDialogs().openFile = [&](QWidget*, const QString&, const QString&, const QString&) { return saved; };
    // The offer to save the empty workspace first is taken, under another name.
    window->files().fileDialogs().saveFile = [&](QWidget*, const QString&, const QString&, const QString&) {
        return tmp.filePath("empty");
    };
    form().actionOpen->trigger();
    QApplication::processEvents();
    ASSERT_EQ(window->itemList().list()[0].size(), 1u);
    for (int s : {0, 1}) EXPECT_EQ(item(s)["flagRun"].toInt(), RunState::finalized) << s;
    const Value outputs = *tabVersions(window->itemList(), "Output", ItemAddress::of(0, 0, 0, 1, 0));
    EXPECT_EQ(outputs[outputs.size() - 1].record()["root"].toText(), "first");
}

// The Output tab's resolution, aspect ratio and time delay typed as a user
// types them: the files hold mm and m/s, and the Vis tab shows the field in
// mm or, with "Set pixel units", over the image's pixels.
TEST_F(JourneyTest, ARunWritesTheUnitsTheOutputTabSets) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    Ui_OutputTab& ui = output().outUi();
    for (auto [spin, text] : {std::pair{ui.spin_xres, "20"}, std::pair{ui.spin_pixAR, "2"}, std::pair{ui.spin_dt, "100"}}) {
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, QString::fromLatin1(text));
        QTest::keyClick(spin, Qt::Key_Return);
        QApplication::processEvents();
    }
    EXPECT_EQ(output().TABpar()["xres"].toDouble(), 20);
    EXPECT_EQ(output().TABpar()["pixAR"].toDouble(), 2);
    EXPECT_EQ(output().TABpar()["dt"].toDouble(), 100);
    EXPECT_EQ(ui.label_Res_x->text(), "X: 0.5 m/s");
    EXPECT_EQ(ui.label_Res_y->text(), "Y: 0.25 m/s");

    pressRun();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    // 256-pixel images: x and y within 12.8 and 6.4 mm; the displacement at
    // 0.5 and 0.25 m/s a pixel.
    for (const QString& file : {resultRoot() + ".mat", resultRoot() + "_1.mat"}) {
        const auto f = readMat(file);
        ASSERT_TRUE(f) << file.toStdString();
        const auto [x0, x1] = std::minmax_element((*f)["x"].data.begin(), (*f)["x"].data.end());
        const auto [y0, y1] = std::minmax_element((*f)["y"].data.begin(), (*f)["y"].data.end());
        EXPECT_GT(*x0, 0);
        EXPECT_LT(*x1, 12.8);
        EXPECT_GT(*y0, 0);
        EXPECT_LT(*y1, 6.4);
        EXPECT_GT(*x1, 10);
        EXPECT_NEAR(meanOf((*f)["U"]), kU * 0.5, 0.03) << file.toStdString();
        EXPECT_NEAR(meanOf((*f)["V"]), kV * 0.25, 0.02) << file.toStdString();
    }

    Vis_Tab& vis = visTab();
    ASSERT_TRUE(vis.buttonTab());
    vis.buttonTab()->click();
    ASSERT_TRUE(waitFor([&] { return !vis.liveDrawPending() && vis.vis()["img"].toInt() == 0; }));
    ASSERT_EQ(vis.vis()["type"].toInt(), 1);
    const double xmax = vis.vis()["xmax"].toDouble(), ymax = vis.vis()["ymax"].toDouble();
    EXPECT_GT(xmax, 10);
    EXPECT_LT(xmax, 12.8);
    EXPECT_LT(ymax, 6.4);
    QToolButton* unit = vis.visUi().button_unit;
    ASSERT_FALSE(unit->isHidden());
    unit->click();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(vis.vis()["xmax"].toDouble(), xmax * 20);
    EXPECT_DOUBLE_EQ(vis.vis()["ymax"].toDouble(), ymax * 40);
    EXPECT_LT(vis.vis()["xmax"].toDouble(), 256);
}

// ---------------------------------------------------------------- interruptions

TEST_F(JourneyTest, AMissingImageFolderIsToldAndTheRestOfTheStepIsKept) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    showMinStep();
    typeImageFolder(QDir(tmp.path()).canonicalPath() + QStringLiteral("/nowhere/"));
    EXPECT_EQ(input().TABpar()["OptionDone"].toInt(), 0);
    EXPECT_EQ(input().TABpar()["warningMessage"].toText(), "Invalid input path!");

    pressRun();
    EXPECT_EQ(boxes, QStringList{kNothingToRun});
    EXPECT_FALSE(QFileInfo::exists(outFolder() + QStringLiteral("out_Fluxa")));
    for (int s : {0, 1}) EXPECT_EQ(item(s)["flagRun"].toInt(), RunState::notRun) << s;

    // The right folder again: the output and the preset chosen before hold.
    typeImageFolder(imgFolder());
    showStep(StepTypes::piv);
    EXPECT_EQ(output().TABpar()["root"].toText(), "first");
    EXPECT_EQ(process().TABpar()["top"].toInt(), int(PROpar::top_items.indexOf("preview")));
    runToTheImagesMean();
}

TEST_F(JourneyTest, AnOutputFolderThatCannotBeWrittenIsToldAndNothingIsLost) {
    make();
    ReadOnlyFolder locked(outFolder());
    if (!locked.locked()) GTEST_SKIP() << "this system cannot lock a folder";
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(output().TABpar()["OptionDone"].toInt(), 0);
    EXPECT_TRUE(output().TABpar()["warningMessage"].toText().startsWith(
        "*  The specified path of the output subfolder is not admitted!"));

    pressRun();
    EXPECT_EQ(boxes, QStringList{kNothingToRun});
    for (int s : {0, 1}) EXPECT_EQ(item(s)["flagRun"].toInt(), RunState::notRun) << s;
    EXPECT_EQ(QDir(imgFolder()).entryList(QDir::Files).size(), 2 * kPairs) << "the images are untouched";

    // Writable again: Run finds it so, the step on show as it was, and runs
    // the step as set up.
    locked.release();
    boxes.clear();
    pressRun();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_EQ(output().TABpar()["OptionDone"].toInt(), 1) << "the Output tab on show took the new check";
    expectTheImagesMean();
}

// A step run with a warning of its Output tab ends its log with that
// warning, worded as the row showed it before Run, not with the queue mark.
TEST_F(JourneyTest, AStepRunOnAnOutputThatWarnsKeepsThatWarningInItsLog) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    runToTheImagesMean();
    // A second process of the project writes under the root of the first.
    setUpSecondPivAtTheFirstRoot();
    ASSERT_FALSE(HasFatalFailure());
    const QString warning = QStringLiteral("Files with the same root name already exist in the selected output folder!");
    ASSERT_EQ(output().TABpar()["OptionDone"].toInt(), -1);
    ASSERT_TRUE(output().TABpar()["warningMessage"].toText().contains(warning));
    QStringList before;
    for (int s : {0, 1}) before << secondItem(s)["warningMessage"].toText();

    boxes.clear();
    pressRun();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    for (int s : {0, 1}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(secondItem(s)["flagRun"].toInt(), RunState::finalized);
        EXPECT_TRUE(before[s].contains("--- Output ---\n" + warning)) << before[s].toStdString();
        const QString log = secondItem(s).procdata()["Log"].toText();
        EXPECT_TRUE(log.contains("*Further information:\n" + before[s] + "\n")) << log.toStdString();
        EXPECT_FALSE(log.contains("in the queue for execution")) << log.toStdString();
    }
}

// A pair whose image is damaged, in a folder whose path is 2,265
// characters long, and pairs computed with 30 final iterations: their
// entries, longer than a pair's share of the log, keep in the Log tab and
// in the step's log file what went wrong and their last line, the final
// result.
TEST_F(JourneyTest, ALongLogEntryKeepsTheCauseOfItsErrorAndItsLastLine) {
    QString folder = QDir(tmp.path()).canonicalPath() + QLatin1Char('/');
    constexpr qsizetype kPathLength = 2265;
    while (folder.size() < kPathLength)
        folder +=
            QString(std::min<qsizetype>(200, kPathLength - folder.size() - 1), QLatin1Char('d')) + QLatin1Char('/');
    ASSERT_EQ(folder.size(), kPathLength);
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& name : QDir(imgFolder()).entryList(QDir::Files))
        ASSERT_TRUE(QFile::rename(imgFolder() + name, folder + name));
    {
        QFile damaged(folder + QStringLiteral("img0003_b.tif"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(QByteArray("II*\0\x08\0\0\0", 8)); // its directory lies past the end
    }

    make();
    newProcess(ProcessTypes::piv);
    showStep(StepTypes::piv);
    typeImageFolder(folder);
    choosePreset(QStringLiteral("preview"));
    QSpinBox* finals = process().ui().spin_final_iter;
    finals->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitFor([&] { return finals->hasFocus(); }));
    finals->selectAll();
    QTest::keyClicks(finals, QStringLiteral("30"));
    QTest::keyClick(finals, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(process().TABpar()["NIterazioni"].toInt(), 30);
    pressRun();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();

    auto& log = *dynamic_cast<Log_Tab*>(window->w_Log());
    QTest::mouseClick(log.buttonTab(), Qt::LeftButton);
    // The stored step's whole log goes into the view a slice per pass.
    ASSERT_TRUE(waitFor([&log] { return !log.logTextPending(); }));
    QFile file(item(1).procdata().stepOutName() + QStringLiteral(".log"));
    ASSERT_TRUE(file.fileName().endsWith(QStringLiteral("/out_Fluxa/out.fluxa_piv.log")))
        << file.fileName().toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QString written = QString::fromUtf8(file.readAll());
    if (const QString dir = qEnvironmentVariable("FLUXA_GRAB_DIR"); !dir.isEmpty())
        log.grab().save(dir + QStringLiteral("/log_long_entries.png"));
    const QString finalRow = QStringLiteral(" 30  32x32    31x31       961/961     100.0");
    for (const auto& [where, text] :
         {std::pair{"Log tab", log.logUi().log->toPlainText()}, std::pair{"log file", written}}) {
        SCOPED_TRACE(where);
        EXPECT_TRUE(text.contains(QStringLiteral("img0003_a.tif-img0003_b.tif\n"
                                                 "   !!!!!!!!!! Error while reading the image img0003_b.tif:\n"
                                                 "   Cannot read ") +
                                  folder.first(100)))
            << text.right(3000).toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("/img0003_b.tif: Can not read TIFF directory count\n")))
            << text.right(3000).toStdString();
        for (int pair : {1, 2, 4}) {
            const QString name = QStringLiteral("img%1_a.tif-img%1_b.tif\n").arg(pair, 4, 10, QLatin1Char('0'));
            const qsizetype from = text.indexOf(name);
            ASSERT_GE(from, 0) << pair;
            const QStringList lines = text.mid(from, text.indexOf(QStringLiteral("\n\n"), from) - from).split('\n');
            EXPECT_TRUE(lines.last().startsWith(finalRow))
                << "pair " << pair << " ends: " << lines.last().toStdString();
        }
    }
}

namespace {

// What the rows of the first process show and keep: per item (the process
// row, then each step) its run-state code, status and message, and for
// each step the tooltip of its row's mark.
QStringList rowStates(const Value& processItems, const std::function<QString(int step)>& markOf = {}) {
    QStringList out;
    for (std::size_t k = 0; k < processItems.size(); ++k) {
        const auto& it = dynamic_cast<const ITEpar&>(processItems[k].record());
        QString line = QStringLiteral("%1: %2 %3 \"%4\"")
                           .arg(k)
                           .arg(it["flagRun"].toInt())
                           .arg(it["label"].toText(), it["warningMessage"].toText());
        if (markOf && k > 0) line += QStringLiteral(" shown \"%1\"").arg(markOf(int(k) - 1));
        out << line;
    }
    return out;
}

} // namespace

// A run whose PIV step cannot read one pair, the minimum step left off:
// the rows show what the run left, and the workspace the quit writes keeps
// just that. Started again from it and quit again, nothing reads running or
// stopped by the user: nobody stopped anything.
TEST_F(JourneyTest, ARunWithAFailedPairComesBackAfterEachQuitAsItEnded) {
    {
        QFile damaged(imgFolder() + QStringLiteral("img0003_b.tif"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(QByteArray("II*\0\x08\0\0\0", 8)); // its directory lies past the end
    }
    make();
    newProcess(ProcessTypes::piv);
    showStep(StepTypes::piv);
    typeImageFolder(imgFolder());
    chooseOutput(outFolder(), QStringLiteral("first"));
    choosePreset(QStringLiteral("preview"));
    ASSERT_FALSE(item(0)["active"].toBool());
    pressRun();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    ASSERT_EQ(item(1).procdata()["numCallBackTotOk"].toInt(), kPairs - 1);
    const auto processItems = [this]() -> const Value& {
        return window->itemList()[std::size_t(storeLevel::processes)][0][0][0];
    };
    const QStringList kept = rowStates(processItems());
    const auto markOf = [this](int step) { return stepMark(0, step); };
    const QStringList ended = rowStates(processItems(), markOf);
    const QString all = ended.join(QLatin1Char('\n'));
    const QString failed =
        QStringLiteral("\"Some errors occured in this process step! See Log for more information.\"");
    EXPECT_TRUE(ended[2].endsWith(QStringLiteral("shown ") + failed)) << all.toStdString();
    EXPECT_TRUE(ended[0].endsWith(failed)) << "the process row reads as the step it follows: " << all.toStdString();
    for (const char* wrong : {"currently running", "stopped by user"})
        EXPECT_FALSE(all.contains(QLatin1String(wrong))) << all.toStdString();

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(testing::Message() << "start " << start);
        quitAskedOnce();
        window.reset();
        LoadedList written = loadList(lastcfgname());
        ASSERT_TRUE(written.list) << written.error.toStdString();
        EXPECT_EQ(rowStates((*written.list)[2][std::size_t(storeLevel::processes)][0][0][0]), kept)
            << "the file keeps what the rows showed";
        boxes.clear();
        collecting = false;
        make();
        window->show();
        ASSERT_TRUE(waitForPool());
        collectBoxes();
        QApplication::processEvents();
        EXPECT_EQ(rowStates(processItems(), markOf).join(QLatin1Char('\n')), all);
    }
}

// Ctrl+C copies what has the focus: text selected in the Log tab as text,
// the plot as a picture once a click gave it the focus; Ctrl+D opens a copy
// of the plot only from the plot too.
TEST_F(JourneyTest, CtrlCInTheLogTabCopiesItsTextAndOnThePlotThePlot) {
    runTheFirstPivAndShowItsVisTab();
    ASSERT_FALSE(HasFatalFailure());
    activate();
    QClipboard* clipboard = QApplication::clipboard();
    auto& log = *dynamic_cast<Log_Tab*>(window->w_Log());
    QTest::mouseClick(log.buttonTab(), Qt::LeftButton);
    QTextEdit* view = log.logUi().log;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(waitFor([&] { return view->hasFocus(); }));
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    for (int k = 0; k < 3; ++k) QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    const QString selected = view->textCursor().selection().toPlainText();
    ASSERT_TRUE(selected.startsWith(QStringLiteral("Fluxa - version "))) << selected.toStdString();
    clipboard->clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), selected);
    EXPECT_TRUE(clipboard->image().isNull()) << "no picture of the plot";
    MplCanvas* plot = visTab().visUi().plot;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(plot->fig2.isEmpty()) << "no copy window of the plot";

    QTest::mouseClick(visTab().buttonTab(), Qt::LeftButton);
    QTest::mouseClick(plot, Qt::LeftButton, {}, plot->rect().center());
    ASSERT_TRUE(waitFor([&] { return plot->hasFocus(); }));
    clipboard->clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    const QImage copied = clipboard->image();
    EXPECT_FALSE(copied.isNull());
    EXPECT_EQ(copied.size(), plot->renderFigure().size());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(plot->fig2.size(), 1);
    plot->closeAll();
}

// ---------------------------------------------------------------- working folders

TEST_F(JourneyTest, FoldersInsideTheWorkingFolderServeWhenOpenedFromAnother) {
    // Started in the image folder: the Input tab's re-scan takes its "./",
    // and the results go to a folder inside it.
    const QString startedIn = QDir::currentPath();
    const auto back = qScopeGuard([&startedIn] { QDir::setCurrent(startedIn); });
    ASSERT_TRUE(QDir::setCurrent(imgFolder()));
    const QString results = imgFolder() + QStringLiteral("results/");
    ASSERT_TRUE(QDir().mkpath(results));
    make();
    newProcess(ProcessTypes::piv);
    showStep(StepTypes::piv);
    ASSERT_EQ(input().TABpar()["path"].toText(), "./");
    input().inpUi().button_scan_path->click();
    QApplication::processEvents();
    ASSERT_EQ(inputImport::firstListLength(input().TABpar()["imList"]), kPairs);
    chooseOutput(results, QStringLiteral("first"));
    choosePreset(QStringLiteral("preview"));
    const QString file = tmp.filePath("work");
    window->files().fileDialogs().saveFile = [&](QWidget*, const QString&, const QString&, const QString&) { return file; };
    form().actionSaveas->trigger();
    ASSERT_TRUE(QFileInfo::exists(file + ".fluxa_wksp"));
    window->correctClose();
    window.reset();

    // Another working folder, a new window, File > Load.
    const QString elsewhere = tmp.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir::setCurrent(elsewhere));
    QFile::remove(lastcfgname());
    boxes.clear();
    make();
    window->show();
    ASSERT_TRUE(waitForPool());
    collectBoxes();
    window->files().fileDialogs().openFile = [&](QWidget*, const QString&, const QString&, const QString&) {
        return file + ".fluxa_wksp";
    };
    window->files().fileDialogs().saveFile = [&](QWidget*, const QString&, const QString&, const QString&) {
        return tmp.filePath("empty");
    };
    form().actionOpen->trigger();
    QApplication::processEvents();
    ASSERT_EQ(window->itemList().list()[0].size(), 1u);
    showStep(StepTypes::piv);
    EXPECT_EQ(item(1)["label"].toText(), "running") << item(1)["warningMessage"].toText().toStdString();
    EXPECT_EQ(item(1)["OptionDone"].toInt(), 1);

    boxes.clear();
    pressRun();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    const auto mean = readMat(results + QStringLiteral("out_Fluxa/first.mat"));
    ASSERT_TRUE(mean) << "the results where they were set up";
    EXPECT_NEAR(meanOf((*mean)["U"]), kU, 0.05);
    EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral("/results")));
}

// A folder read as one sequence with gaps: pairs 00/01, 10/11, ... 50/51 of
// the sequence 00 to 51. The pairs with missing files are cut with the
// panel's button once the scan has ended, and the six pairs left run.
TEST_F(JourneyTest, CuttingThePairsWithMissingFilesOfASequenceWithGapsLeavesTheRestToRun) {
    const QString gapped = QDir(tmp.path()).canonicalPath() + QStringLiteral("/gapped/");
    constexpr int kKept = 6;
    writePairs(gapped, kKept, 256);
    QDir dir(gapped);
    for (int k = 0; k < kKept; ++k)
        for (int f = 0; f < 2; ++f)
            ASSERT_TRUE(dir.rename(frameName(k, f), QStringLiteral("img%1.tif").arg(10 * k + f, 2, 10, QLatin1Char('0'))));
    make();
    newProcess(ProcessTypes::piv);
    ASSERT_FALSE(HasFatalFailure());
    showStep(StepTypes::piv);
    typeImageFolder(gapped);
    ImageTreeWidget* panel = input().imTreeWidget();
    ASSERT_EQ(inputImport::firstListLength(input().TABpar()["imList"]), 26);
    ASSERT_EQ(panel->imTree->warns.size(), 26 - kKept);

    auto* cut = panel->findChild<QAbstractButton*>(QStringLiteral("button_cut_warnings"));
    ASSERT_TRUE(cut);
    ASSERT_TRUE(cut->isVisible() && cut->isEnabled());
    cut->click();
    ASSERT_TRUE(waitFor([&] { return !panel->imTree->itemWorker; }));
    QApplication::processEvents();
    EXPECT_EQ(panel->imTree->topLevelItemCount(), kKept);
    EXPECT_TRUE(panel->imTree->warns.isEmpty());
    const Value& imList = input().TABpar()["imList"];
    ASSERT_EQ(inputImport::firstListLength(imList), kKept);
    for (int k = 0; k < kKept; ++k)
        EXPECT_EQ(imList[0][0][std::size_t(k)].toText(), QStringLiteral("img%1.tif").arg(10 * k, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(input().TABpar()["OptionDone"].toInt(), 1) << input().TABpar()["warningMessage"].toText().toStdString();

    chooseOutput(outFolder(), QStringLiteral("first"));
    choosePreset(QStringLiteral("preview"));
    pressRun();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    EXPECT_EQ(item(1).procdata()["numFinalized"].toInt(), kKept);
    for (int n = 1; n <= kKept; ++n) EXPECT_TRUE(QFileInfo::exists(resultRoot() + QStringLiteral("_%1.mat").arg(n))) << n;
    expectTheImagesMean();
}

// "Save results" off on the PIV step: the run shows each pair's field live
// and ends done, its log says the results were not saved, and the folder
// holds the step's process file and logs but no result file; no tab takes
// the missing files as results lost.
TEST_F(JourneyTest, SaveResultsOffRunsToTheEndWritingNoResultFile) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    QRadioButton* save = output().outUi().radio_Save;
    ASSERT_TRUE(save->isVisible() && save->isChecked());
    save->click();
    QApplication::processEvents();
    ASSERT_FALSE(output().TABpar()["FlagSave"].toBool());

    // Every field sent is due for the live plot (a pair's field comes from
    // the first of the pool's tasks); whether the Vis tab holds one is seen
    // as each pair is handled.
    double now = 1e9;
    testSeams::livePlotClock = [&now] { return now += 10; };
    const auto resetClock = qScopeGuard([] { testSeams::livePlotClock = {}; });
    int liveFields = 0;
    QObject::connect(&window->runQueue()->runner(), &StepRunner::itemHandled, window.get(),
                     [&](int step, int, int status, const Value&) {
                         if (step == 1 && (status & FLAG_FINALIZED[0]) && visTab().result_Current.find("U"))
                             ++liveFields;
                     });
    pressRun();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    EXPECT_GT(liveFields, 0);

    QStringList results;
    for (const QFileInfo& f : QDir(outFolder() + "out_Fluxa").entryInfoList({"*.mat", "*.plt"}, QDir::Files))
        results << f.fileName();
    EXPECT_TRUE(results.isEmpty()) << results.join(", ").toStdString();
    for (const char* kept : {".fluxa_piv", ".fluxa_piv.log", ".log", "_data.fluxa_piv", "_cam1_a_min.png"})
        EXPECT_TRUE(QFileInfo::exists(resultRoot() + kept)) << kept;
    const QString line = QStringLiteral("Results not saved to the disk (\"Save results\" is off in the Output tab)");
    EXPECT_TRUE(item(1).procdata()["Log"].toText().contains(line));
    EXPECT_TRUE(readText(resultRoot() + ".fluxa_piv.log").contains(line));
    EXPECT_FALSE(item(0).procdata()["Log"].toText().contains(line)) << "the minimum step saves its images";

    Vis_Tab& vis = visTab();
    ASSERT_TRUE(vis.buttonTab());
    vis.buttonTab()->click();
    QApplication::processEvents();
    EXPECT_EQ(vis.vis()["OptionDone"].toInt(), 1);
    EXPECT_FALSE(vis.vis()["warningMessage"].toText().contains("missing")) << vis.vis()["warningMessage"].toText().toStdString();
    EXPECT_EQ(output().TABpar()["OptionDone"].toInt(), 1) << output().TABpar()["warningMessage"].toText().toStdString();
    EXPECT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
}

// "Save results" off and the Vis tab watched during the run: each pair's
// field is shown live, yet the file label names no result file, since none
// is written; neither does it once the run has ended.
TEST_F(JourneyTest, SaveResultsOffTheVisTabNamesNoFileTheRunDoesNotWrite) {
    make();
    setUpFirstPiv();
    ASSERT_FALSE(HasFatalFailure());
    QRadioButton* save = output().outUi().radio_Save;
    QTest::mouseClick(save, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_FALSE(output().TABpar()["FlagSave"].toBool());

    Vis_Tab& vis = visTab();
    ASSERT_TRUE(vis.buttonTab());
    vis.buttonTab()->click();
    QApplication::processEvents();
    double now = 1e9;
    testSeams::livePlotClock = [&now] { return now += 10; };
    const auto resetClock = qScopeGuard([] { testSeams::livePlotClock = {}; });
    QLabel* label = vis.visUi().name_var;
    QStringList named; // tooltips of the label while a live field is shown
    const auto look = [&] {
        if (!vis.result_Current.find("U")) return;
        named << label->toolTip();
        // FLUXA_GRAB_DIR=<folder> keeps a picture of the last live field.
        if (const QString grabs = qEnvironmentVariable("FLUXA_GRAB_DIR"); !grabs.isEmpty())
            vis.grab().save(grabs + "/vis_saveoff_live.png");
    };
    // As each pair is handled, and again once the events it raised (its
    // live drawing) are through.
    QObject::connect(&window->runQueue()->runner(), &StepRunner::itemHandled, window.get(),
                     [&](int step, int, int status, const Value&) {
                         if (step != 1 || !(status & FLAG_FINALIZED[0])) return;
                         look();
                         QMetaObject::invokeMethod(window.get(), look, Qt::QueuedConnection);
                     });
    pressRun();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    ASSERT_EQ(item(1)["flagRun"].toInt(), RunState::finalized);
    ASSERT_FALSE(named.isEmpty());
    named << label->toolTip();
    for (const QString& tip : named) {
        const QString file = tip.section(QStringLiteral("file: "), 1);
        EXPECT_TRUE(file == QLatin1String("none") || QFileInfo::exists(file)) << tip.toStdString();
    }
}
