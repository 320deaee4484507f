// What the window saves, it opens again as it was: sequences of window
// commands (processes of every kind; link, unlink, copy step; copy, paste,
// delete, restore processes; the folder loop with each code; process export
// and import; values at their widgets' limits; a small run), saved every few
// commands with File > Save as, project Save as and process Save as, and each
// file reopened as a user reopens it: File > Open, project Open, process
// Import, and as the last workspace at the next start.
//
// A few scripted sequences run first, then seeded random ones:
// FLUXA_ROUNDTRIP_SEQUENCES sets how many (default 2), FLUXA_ROUNDTRIP_SEED
// the first seed (each next sequence takes the next seed). A failing
// sequence prints its seed and its commands.

#include "WindowCommands.h"

#include "app/StepCopyLink.h"
#include "calibration/Input_Tab_Mivra.h"
#include "tabs/vis/Vis_Tab.h"
#include "tests/calibration/CalibRunTools.h"
#include "explorer/TreeCommands.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>
#include <iostream>
#include <random>

namespace {

using A = ItemAddress;

int envInt(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

QString kindOf(const Value& v) { return Value::typeName(v.type()); }

Value emptyList() { return Value(Value::List{}); }

// Where two stored values first differ, kinds included; empty when they
// are the same.
QString firstDifference(const Value& a, const Value& b, const QString& at) {
    auto differ = [&](const QString& what) {
        return QStringLiteral("%1: %2 (%3) reopened as %4 (%5)%6")
            .arg(at, a.repr().left(200), kindOf(a), b.repr().left(200), kindOf(b), what);
    };
    if (a.type() != b.type()) return differ({});
    switch (a.type()) {
    case Value::Type::List:
        if (a.size() != b.size()) return differ(QStringLiteral(", lengths differ"));
        for (std::size_t k = 0; k < a.size(); ++k)
            if (QString d = firstDifference(a[k], b[k], at + QStringLiteral("[%1]").arg(k)); !d.isEmpty()) return d;
        return {};
    case Value::Type::Map: {
        if (a.size() != b.size()) return differ(QStringLiteral(", sizes differ"));
        auto ib = b.map().begin();
        for (const auto& [key, value] : a.map()) {
            if (!(ib->first == key)) return differ(QStringLiteral(", keys differ"));
            if (QString d = firstDifference(value, ib->second, at + QLatin1Char('{') + key.repr() + QLatin1Char('}'));
                !d.isEmpty())
                return d;
            ++ib;
        }
        return {};
    }
    case Value::Type::Record: {
        const TABpar &ra = a.record(), &rb = b.record();
        if (ra.parClass() != rb.parClass() || ra.fieldNames() != rb.fieldNames())
            return differ(QStringLiteral(", classes or fields differ"));
        for (const QString& f : ra.fieldNames())
            if (QString d = firstDifference(ra[f], rb[f], at + QLatin1Char('.') + f); !d.isEmpty()) return d;
        return {};
    }
    default:
        return a == b ? QString() : differ({});
    }
}

// Every record of a stored entry (lists walked, records not entered).
void forEachRecord(Value& v, const std::function<void(TABpar&)>& f) {
    if (v.isRecord())
        f(v.record());
    else if (v.isList())
        for (Value& e : v.list()) forEachRecord(e, f);
}

// The addresses of a stored entry moved by `to`; with `unlink`, every link
// and dependency emptied (as an imported process arrives). A tab record's
// link is its item's at the linked version, and left as it was in older
// versions: it is compared through the item (Forget::tabLinks).
void readdress(Value& entry, const std::function<Value(const Value&)>& to, bool unlink) {
    auto linkOf = [&](const Value& link) {
        return unlink || !link.isList() || link.size() == 0 ? emptyList() : to(link);
    };
    forEachRecord(entry, [&](TABpar& r) {
        if (r.flagOr(QStringLiteral("FlagNone"), false)) return;
        r["ind"] = to(r["ind"]);
        if (unlink) r["link"] = emptyList();
        if (auto* item = dynamic_cast<ITEpar*>(&r)) {
            r["link"] = linkOf(r["link"]);
            Value deps = emptyList();
            if (!unlink)
                for (const Value& d : r["dependencies"].list()) deps.append(to(d));
            r["dependencies"] = deps;
            item->procdata()["ind"] = to(item->procdata()["ind"]);
            item->procdata()["link"] = linkOf(item->procdata()["link"]);
        }
    });
}

// A link as the window compares it: the step it names. The trees, rebuilt
// on reading, re-point every link at its master's current version.
void linkToStep(Value& link) {
    if (link.isList() && link.size() > 0) link = A::withoutVersion(link);
}

// What a comparison leaves out besides the window's own state.
enum Forget { nothingMore = 0, status = 1, tabLinks = 2 };

// What reopening may change, forgotten on both sides: the scroll positions
// of the tab area follow what the window can show; links name steps, and a
// master lists its slaves in no order; an imported process's step status is
// computed again (Forget::status); a moved project's tab records keep the
// links of their older versions (Forget::tabLinks).
void forgetWindowState(Value& entry, int forget) {
    forEachRecord(entry, [&](TABpar& r) {
        if (r.parClass() == QStringLiteral("SPLpar"))
            for (const char* f : {"horizontalBarValues", "verticalBarValues"}) r[QString::fromLatin1(f)] = Value();
        if (Value* link = r.find(QStringLiteral("link"))) {
            linkToStep(*link);
            if ((forget & tabLinks) && !dynamic_cast<ITEpar*>(&r)) *link = Value();
        }
        if (auto* item = dynamic_cast<ITEpar*>(&r)) {
            linkToStep(item->procdata()["link"]);
            // A master's linked steps, in no particular order.
            Value::List& deps = r["dependencies"].list();
            for (Value& d : deps) linkToStep(d);
            std::sort(deps.begin(), deps.end(), [](const Value& a, const Value& b) { return a.str() < b.str(); });
            if (forget & status)
                for (const char* f : {"label", "warningMessage", "OptionDone", "ncam", "progress"})
                    r[QString::fromLatin1(f)] = Value();
        }
    });
}

Value withPart(const Value& ind, std::size_t part, int value) {
    Value out = ind;
    out.list()[part] = value;
    return out;
}

class RoundTripTest : public WindowCommandsTest {
protected:
    // The spins of the shown step's tabs that a user can type into.
    QList<QAbstractSpinBox*> spinsShown() {
        QList<QAbstractSpinBox*> spins;
        for (QAbstractSpinBox* s : form().tabAreaWidget->findChildren<QAbstractSpinBox*>())
            if (s->isVisible() && s->isEnabled() && !s->isReadOnly()) spins << s;
        return spins;
    }
    // `spin` typed at its maximum or minimum and confirmed with Return; the
    // text typed.
    static QString typeAtLimit(QAbstractSpinBox* spin, bool maximum) {
        QString text;
        if (auto* i = qobject_cast<QSpinBox*>(spin))
            text = QString::number(maximum ? i->maximum() : i->minimum());
        else if (auto* d = qobject_cast<QDoubleSpinBox*>(spin))
            text = QString::number(maximum ? d->maximum() : d->minimum(), 'f', d->decimals());
        // A box answered before may have left another window active: the
        // spin takes a Return only with the focus.
        QApplication::setActiveWindow(spin->window());
        spin->setFocus(Qt::MouseFocusReason);
        EXPECT_TRUE(spin->hasFocus()) << spin->objectName().toStdString();
        spin->selectAll();
        QTest::keyClicks(spin, text);
        QTest::keyClick(spin, Qt::Key_Return);
        QApplication::processEvents();
        return text;
    }
    // A spin of the shown step's tabs typed at its minimum or maximum.
    QString extremeValue(int row, int c, int choice, bool maximum) {
        if (!clickStep(row, c)) return {};
        const QList<QAbstractSpinBox*> spins = spinsShown();
        if (spins.isEmpty()) return {};
        QAbstractSpinBox* s = spins[choice % spins.size()];
        const QString text = typeAtLimit(s, maximum);
        return QStringLiteral("%1 of step %2 of process %3 typed at %4")
            .arg(s->objectName())
            .arg(c)
            .arg(row + 1)
            .arg(text);
    }
    // The tab a control belongs to.
    static QString tabOf(QWidget* w) {
        for (QObject* o = w; o; o = o->parent())
            if (auto* t = qobject_cast<gFluxa_Tab*>(o)) return t->TABname();
        return QStringLiteral("?");
    }
    // The calibration tool opened on the shown calibration step with the
    // button a user presses, and target images listed in its Input tab, so
    // that its tabs enable their controls.
    void openCalibrationTool() {
        QToolButton* b = form().tabAreaWidget->findChild<QToolButton*>(QStringLiteral("button_Mivra"));
        if (!b || !b->isVisible() || !b->isEnabled() || b->isChecked()) return;
        QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
        if (targets.names.isEmpty()) calrun::renderTargets(targets, {-10, 0, 10});
        auto* input = static_cast<Input_Tab_Mivra*>(window->w_Input_Mivra());
        input->askImageFiles = [this](const QString&) {
            QStringList files;
            for (const QString& n : targets.names) files << targets.path() + n;
            return files;
        };
        QToolButton* import = input->findChild<QToolButton*>(QStringLiteral("button_import"));
        ASSERT_TRUE(import && import->isVisible() && import->isEnabled());
        QTest::mouseClick(import, Qt::LeftButton);
        QApplication::processEvents();
    }
    // Each tab of the shown step brought into view with its button, as a
    // user looks at it (the Vis tab draws a result once seen).
    void showEveryTab() {
        for (QPushButton* b : form().tabAreaWidget->buttons)
            if (b->isVisible() && b->isEnabled()) {
                b->click();
                QApplication::processEvents();
            }
        waitFor([this] { return !dynamic_cast<Vis_Tab*>(window->w_Vis())->liveDrawPending(); });
    }
    // `combo` at its first or last entry, chosen with the Home or End key.
    static void chooseAtLimit(QComboBox* combo, bool last) {
        combo->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(combo, last ? Qt::Key_End : Qt::Key_Home);
        QApplication::processEvents();
    }
    // Every spin and combo box of every tab of every step of every process
    // (the calibration tool's tabs included) set at its limit; the count
    // per tab, as "Input: 3 spins, 1 combo".
    QString everyControlAtLimit(bool maximum) {
        QMap<QString, QPair<int, int>> perTab;
        for (int row = 0; row < list().topLevelItemCount(); ++row)
            for (int c : visibleSteps(row)) {
                if (!clickStep(row, c)) continue;
                openCalibrationTool();
                showEveryTab();
                // Setting one may show, hide, replace or reset others: spins,
                // then combos (which choose what the spins show), then every
                // spin again; each counted once.
                QSet<QWidget*> set;
                auto sweep = [&](auto kind, bool again) {
                    using Control = std::remove_pointer_t<decltype(kind)>;
                    QList<QPointer<Control>> controls;
                    for (Control* w : form().tabAreaWidget->findChildren<Control*>()) controls << w;
                    for (const QPointer<Control>& w : controls) {
                        if (!w || !w->isVisible() || !w->isEnabled() || (set.contains(w) && !again)) continue;
                        if constexpr (std::is_same_v<Control, QComboBox>) {
                            if (w->count() < 2) continue;
                            if (!set.contains(w)) ++perTab[tabOf(w)].second;
                            chooseAtLimit(w, maximum);
                        } else {
                            if (w->isReadOnly()) continue;
                            if (!set.contains(w)) ++perTab[tabOf(w)].first;
                            typeAtLimit(w, maximum);
                        }
                        set.insert(w);
                    }
                };
                sweep(static_cast<QAbstractSpinBox*>(nullptr), false);
                sweep(static_cast<QComboBox*>(nullptr), false);
                sweep(static_cast<QAbstractSpinBox*>(nullptr), true);
            }
        QStringList counts;
        for (auto it = perTab.cbegin(); it != perTab.cend(); ++it)
            counts << QStringLiteral("%1: %2 spins, %3 combos").arg(it.key()).arg(it->first).arg(it->second);
        controlCounts[maximum] = perTab;
        return QStringLiteral("every spin and combo at its %1 (%2)")
            .arg(maximum ? QStringLiteral("maximum") : QStringLiteral("minimum"), counts.join(QStringLiteral("; ")));
    }

    // ------------------------------------------------------------ save and reopen

    // The boxes shown since `from` that tell of an error.
    QStringList errorsSince(int from) {
        QStringList out;
        for (int k = from; k < boxes.size(); ++k)
            if (boxes[k].contains(QStringLiteral("Error")) || boxes[k].contains(QStringLiteral("error")))
                out << boxes[k];
        return out;
    }
    void expectSame(Value saved, Value reopened, const QString& what, int forget = nothingMore) {
        forgetWindowState(saved, forget);
        forgetWindowState(reopened, forget);
        const QString d = firstDifference(saved, reopened, what);
        EXPECT_TRUE(d.isEmpty()) << d.toStdString();
    }

    // Saves with the three Save as commands, then reopens each file as a
    // user does; with `restart` also quits and starts again on the last
    // workspace. The files are numbered by `round`.
    void saveAndReopen(int round, int processRow, bool restart) {
        SCOPED_TRACE(QStringLiteral("saved and reopened, round %1").arg(round).toStdString());
        const int p = currentProject();
        if (p < 0) return;
        const QString stem = folder + QStringLiteral("saved%1").arg(round);
        // Project Save as.
        window->files().fileDialogs().saveFile = answer(stem + QStringLiteral("p"));
        explorer().projectActionBar->button("saveas")->click();
        QApplication::processEvents();
        Value project(Value::List{});
        for (const Value& level : window->itemList().list()) project.append(level[std::size_t(p)]);
        // Process Save as.
        Value process;
        QString processFile;
        if (clickProcess(list(), processRow)) {
            const TABpar& row = ProcessView(window->itemList(), p, 0).item(processRow, 0);
            processFile = stem + QStringLiteral("q") + processExt(row["Process"].toCode());
            ProcessTreeCommands::saveFileDialog = answer(processFile);
            explorer().processActionBar->button("saveas")->click();
            QApplication::processEvents();
            ProcessView view(window->itemList(), p, 0);
            process = view.copyRows({processRow});
        }
        // File > Save as.
        window->files().fileDialogs().saveFile = answer(stem + QStringLiteral("w"));
        form().actionSaveas->trigger();
        QApplication::processEvents();
        const Value store = window->itemList();
        const Value selection(window->TREpar());
        const Value workspace(window->GFLpar());
        files += 2; // reopened with File > Open and project Open

        // File > Open.
        int from = boxes.size();
        window->files().fileDialogs().openFile = answer(stem + QStringLiteral("w") + outExt::wksp);
        form().actionOpen->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(errorsSince(from).isEmpty()) << "File > Open: " << errorsSince(from).join("\n").toStdString();
        expectSame(store, window->itemList(), QStringLiteral("workspace store"));
        expectSame(selection, Value(window->TREpar()), QStringLiteral("selection"));
        expectSame(workspace, Value(window->GFLpar()), QStringLiteral("workspace record"));

        // Project Open: appended as the last project, its addresses naming
        // it; then closed again.
        from = boxes.size();
        const int n = projectCount();
        window->files().fileDialogs().openFile = answer(stem + QStringLiteral("p") + outExt::proj);
        explorer().projectActionBar->button("open")->click();
        QApplication::processEvents();
        EXPECT_TRUE(errorsSince(from).isEmpty()) << "project Open: " << errorsSince(from).join("\n").toStdString();
        if (projectCount() == n + 1) {
            // The opened project shows the selection it was saved with, and
            // its tabs adjust what they show: the saved project, shown at
            // the same place, is what it must equal.
            const Value shown(window->TREpar());
            clickRow(*explorer().projectTree, explorer().projectTree->topLevelItem(p));
            showSelection(shown.record());
            Value expected(Value::List{});
            for (const Value& level : window->itemList().list()) expected.append(level[std::size_t(p)]);
            for (std::size_t level = storeLevel::processes; level < expected.size(); ++level)
                readdress(
                    expected[level], [n](const Value& ind) { return withPart(ind, A::Project, n); }, false);
            expected[0] = project[0];
            expected[0].record()["project"] = n;
            Value opened(Value::List{});
            for (const Value& level : window->itemList().list()) opened.append(level[std::size_t(n)]);
            expectSame(expected, opened, QStringLiteral("opened project"), tabLinks);
            clickRow(*explorer().projectTree, explorer().projectTree->topLevelItem(n));
            explorer().projectActionBar->button("close")->click();
            QApplication::processEvents();
            EXPECT_EQ(projectCount(), n);
        } else {
            ADD_FAILURE() << "project Open added no project";
        }
        clickRow(*explorer().projectTree, explorer().projectTree->topLevelItem(p));

        // Process Import: appended to the list, unlinked.
        if (!processFile.isEmpty()) {
            from = boxes.size();
            const int rows = list().topLevelItemCount();
            ProcessTreeCommands::openFileDialog = answer(processFile);
            explorer().processActionBar->button("import")->click();
            QApplication::processEvents();
            EXPECT_TRUE(errorsSince(from).isEmpty())
                << "process Import: " << errorsSince(from).join("\n").toStdString();
            if (list().topLevelItemCount() == rows + 1) {
                readdress(
                    process, [p, rows](const Value& ind) { return A::moved(ind, p, 0, rows); }, true);
                expectSame(process, ProcessView(window->itemList(), p, 0).copyRows({rows}),
                           QStringLiteral("imported process"), status);
            } else {
                ADD_FAILURE() << "process Import added no process";
            }
            ++files;
        }

        // The last workspace at the next start.
        if (restart) {
            const Value before = window->itemList();
            window->close();
            QApplication::processEvents();
            EXPECT_TRUE(window->FlagClosing());
            window.reset();
            from = boxes.size();
            make();
            window->show();
            ASSERT_TRUE(waitForPool());
            QApplication::processEvents();
            EXPECT_TRUE(errorsSince(from).isEmpty()) << "start: " << errorsSince(from).join("\n").toStdString();
            expectSame(before, window->itemList(), QStringLiteral("last workspace"));
            ++files;
        }
    }

    // Runs `commands`, printing the sequence when it failed.
    void runSequence(const QString& name, const std::function<void()>& commands) {
        done.clear();
        const int failuresBefore = failures();
        commands();
        ++sequences;
        if (failures() > failuresBefore) {
            std::cout << "Failing sequence " << name.toStdString() << ":\n";
            for (const QString& c : done) std::cout << "  " << c.toStdString() << "\n";
        }
    }
    static int failures() {
        return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    }


    // `count` commands drawn from `seed`, saved and reopened every few.
    void randomSequence(unsigned seed, int count) {
        std::mt19937 rng(seed);
        auto draw = [&rng](int n) { return n <= 0 ? 0 : int(rng() % unsigned(n)); };
        start(QStringLiteral("seed%1").arg(seed));
        runnablePiv();
        // A run, when there is one, comes first: steps copied from it later
        // share its sums; two runs into one output root would not.
        if (draw(2)) did(run());
        const QStringList folders{imgFolder(), folder + QStringLiteral("empty/")};
        QDir().mkpath(folders[1]);
        const int types[] = {ProcessTypes::min, ProcessTypes::piv, ProcessTypes::spiv, ProcessTypes::cal};
        int round = 0;
        for (int k = 1; k <= count && !HasFatalFailure(); ++k) {
            const int rows = list().topLevelItemCount();
            const int row = draw(rows);
            const QList<int> steps = visibleSteps(row);
            const int c = steps.isEmpty() ? 0 : steps[draw(int(steps.size()))];
            switch (draw(11)) {
            case 0:
            case 1:
                did(addProcess(types[draw(4)]));
                break;
            case 2:
            case 3:
                did(linkOrCopy(row, c, true, draw(8)));
                break;
            case 4:
                did(linkOrCopy(row, c, false, draw(8)));
                break;
            case 5:
                did(unlink(row, c));
                break;
            case 6:
                did(copyProcess(row));
                did(paste(draw(4) == 0, draw(rows + 1), draw(2) == 0));
                break;
            case 7:
                did(draw(2) ? deleteProcess(row) : restoreProcess(draw(bin().topLevelItemCount())));
                break;
            case 8:
                did(toggleStep(row, draw(4)));
                break;
            case 9: {
                QList<int> codes;
                for (int j = 0; j < 4; ++j) codes << draw(3);
                did(folderLoop(row, folders.mid(0, 1 + draw(2)), codes));
                break;
            }
            case 10:
                did(extremeValue(row, c, draw(64), draw(2) == 0));
                break;
            }
            if (k % 4 == 0 || k == count) {
                saveAndReopen(round, draw(std::max(1, list().topLevelItemCount())), round % 2 == 1);
                did(QStringLiteral("saved and reopened (round %1)").arg(round));
                ++round;
            }
        }
    }

    calrun::TargetSet targets;
    // Spins and combos set per tab, at the minimum [0] and the maximum [1].
    QMap<QString, QPair<int, int>> controlCounts[2];
    int sequences = 0;
    int files = 0;
};

} // namespace

// Links as the window makes them, each sequence saved and reopened.
TEST_F(RoundTripTest, LinksMadeThroughTheWindowReopen) {
    auto stepOf = [&](int row, int c) -> ITEpar& { return *itemAt(window->itemList(), A::of(0, 0, row, c, 0)); };
    const struct {
        const char* name;
        int processSaved; // the process saved as a process file
        std::function<void()> commands;
    } sequences[] = {
        // Process 2's step linked to process 1's, then process 1's (not
        // linked itself, so offered) to process 3's: a chain.
        {"chain", 1,
         [&] {
             for (int k = 0; k < 3; ++k) did(addProcess(ProcessTypes::piv));
             did(linkOrCopy(1, 1, true, 0));
             did(linkOrCopy(0, 1, true, 1));
             ASSERT_EQ(done.size(), 5);
             EXPECT_TRUE(done.last().endsWith("\"3: PIV process 3\"")) << done.last().toStdString();
         }},
        // A step linked to one that has run, and a folder-loop copy of the
        // process that ran: their process rows say they have run, as the
        // reopened files do, whichever process was selected last; a copy
        // reading another folder makes the project runnable again.
        {"linked to and looped over a run step", 0,
         [&] {
             runnablePiv();
             did(run());
             did(addProcess(ProcessTypes::piv));
             did(linkOrCopy(1, 1, true, 0));
             did(folderLoop(0, {imgFolder()}, {0, 0}));
             ASSERT_EQ(list().topLevelItemCount(), 3);
             for (int row : {1, 2})
                 EXPECT_EQ(ProcessView(window->itemList(), 0, 0).item(row, 0)["flagRun"].toInt(), RunState::finalized)
                     << "process " << row + 1;
             EXPECT_FALSE(window->itemList()[0][0].record()["FlagRunnable"].toBool()) << "nothing left to run";
             // A copy whose PIV step reads another folder has that step to run.
             did(folderLoop(0, {imgFolder()}, {1, 2}));
             EXPECT_TRUE(window->itemList()[0][0].record()["FlagRunnable"].toBool()) << "the copy left to run";
         }},
        // The folder loop with link codes over a process that is linked
        // itself: the copies are linked to a slave.
        {"folder loop of a slave", 2,
         [&] {
             for (int k = 0; k < 2; ++k) did(addProcess(ProcessTypes::piv));
             did(linkOrCopy(1, 1, true, 0));
             did(folderLoop(1, {imgFolder()}, {1, 1}));
             ASSERT_EQ(list().topLevelItemCount(), 3);
         }},
        // Linking a step links the steps before it too. Process 2 linked to
        // 1, its PIV step unlinked again (its pre-processing stays linked),
        // then process 1's PIV step linked to process 2's: process 1's
        // pre-processing, which process 2's follows, stays its master.
        {"linked back", 0,
         [&] {
             for (int k = 0; k < 2; ++k) did(addProcess(ProcessTypes::piv));
             did(linkOrCopy(1, 1, true, 0));
             did(unlink(1, 1));
             did(linkOrCopy(0, 1, true, 0));
             ASSERT_EQ(done.size(), 5);
             EXPECT_TRUE(done.last().endsWith("\"2: PIV process 2\"")) << done.last().toStdString();
             EXPECT_TRUE(A::sameStep(stepOf(0, 1)["link"], A::of(0, 0, 1, 1, 0)))
                 << stepOf(0, 1)["link"].str().toStdString();
             EXPECT_EQ(stepOf(0, 0)["link"].size(), 0u) << stepOf(0, 0)["link"].str().toStdString();
             EXPECT_TRUE(A::sameStep(stepOf(1, 0)["link"], A::of(0, 0, 0, 0, 0)))
                 << stepOf(1, 0)["link"].str().toStdString();
         }},
        // A slave whose steps took a newer version (a step copied onto it
        // copies the linked step before it again), then deleted: its
        // master lists it no more, and lists no step in its place.
        {"newer slave deleted", 0,
         [&] {
             for (int row = 0; row < 2; ++row) {
                 did(addProcess(ProcessTypes::piv));
                 did(toggleStep(row, 0));
             }
             did(linkOrCopy(0, 0, true, 0));
             did(linkOrCopy(0, 1, false, 0));
             ASSERT_EQ(done.size(), 6) << done.join("\n").toStdString();
             ASSERT_GT(A::part(stepOf(0, 0)["ind"], A::Version), 0) << "the slave took a newer version";
             did(deleteProcess(0));
             ASSERT_EQ(list().topLevelItemCount(), 1);
             EXPECT_EQ(stepOf(0, 0)["dependencies"].size(), 0u) << stepOf(0, 0)["dependencies"].str().toStdString();
         }},
        // The same newer slave (process 2) with its master (process 3),
        // renumbered by the deletion of process 1 before them: the master
        // lists the slave once (relinked from both ends, at either version).
        {"newer slave renumbered", 1,
         [&] {
             for (int row = 0; row < 3; ++row) {
                 did(addProcess(ProcessTypes::piv));
                 did(toggleStep(row, 0));
             }
             did(linkOrCopy(1, 0, true, 1));
             did(linkOrCopy(1, 1, false, 1));
             ASSERT_EQ(done.size(), 8) << done.join("\n").toStdString();
             ASSERT_TRUE(A::sameStep(stepOf(1, 0)["link"], A::of(0, 0, 2, 0, 0)))
                 << stepOf(1, 0)["link"].str().toStdString();
             ASSERT_GT(A::part(stepOf(1, 0)["ind"], A::Version), 0) << "the slave took a newer version";
             did(deleteProcess(0));
             ASSERT_EQ(list().topLevelItemCount(), 2);
             const Value& deps = stepOf(1, 0)["dependencies"];
             ASSERT_EQ(deps.size(), 1u) << deps.str().toStdString();
             EXPECT_TRUE(A::sameStep(deps[0], stepOf(0, 0)["ind"])) << deps.str().toStdString();
         }},
    };
    for (const auto& s : sequences) {
        SCOPED_TRACE(s.name);
        runSequence(QString::fromLatin1(s.name), [&] {
            start(QString::fromLatin1(s.name).replace(QLatin1Char(' '), QLatin1Char('_')));
            s.commands();
            if (!HasFatalFailure()) saveAndReopen(0, s.processSaved, true);
        });
    }
}

// Every spin of the steps of every kind of process at its maximum, then at
// its minimum: what a widget allows, the file keeps.
// Every spin and combo box the window's tabs show, found in the tabs
// themselves, set at its minimum and at its maximum: a run PIV step (its
// Vis tab with a result), a PIV, a stereo, a pre-processing process, and a
// calibration process with the calibration tool open on target images.
TEST_F(RoundTripTest, ValuesAtTheirWidgetsLimitsReopen) {
    runSequence(QStringLiteral("limits"), [&] {
        start(QStringLiteral("limits"));
        runnablePiv();
        did(run());
        runnablePiv();
        for (int type : {ProcessTypes::spiv, ProcessTypes::min, ProcessTypes::cal}) did(addProcess(type));
        for (int row = 1; row < 4; ++row) did(toggleStep(row, 0));
        did(everyControlAtLimit(true));
        saveAndReopen(0, 4, false);
        did(everyControlAtLimit(false));
        saveAndReopen(1, 2, true);
    });
    std::cout << done.join(QLatin1Char('\n')).toStdString() << "\n";
    // Every kind of tab was reached, the calibration tool's included.
    for (const char* tab : {"Calibration", "Input", "Output", "Process", "Process_Min", "Process_Disp", "Vis",
                            "Input_Mivra", "Process_Mivra", "Vis_Mivra"}) {
        const QPair<int, int> n = controlCounts[true].value(QLatin1String(tab));
        EXPECT_GT(n.first + n.second, 0) << tab;
    }
    EXPECT_GT(controlCounts[true].value(QStringLiteral("Vis")).second, 0) << "the Vis tab's combos";
}

// Every process type, and window rows typed, added and deleted with the
// adaptive row on: the Process records keep one entry per row in each of
// their per-row lists, and reopen.
TEST_F(RoundTripTest, ProcessTypesAndWindowRowsReopen) {
    runSequence(QStringLiteral("window rows"), [&] {
        start(QStringLiteral("window_rows"));
        runnablePiv();
        Ui_ProcessTab& u = process().ui();
        for (int k = 0; k < u.combo_top->count(); ++k) {
            did(addProcess(ProcessTypes::piv));
            ASSERT_TRUE(clickStep(list().topLevelItemCount() - 1, 1));
            choose(u.combo_top, u.combo_top->itemText(k));
            did(QStringLiteral("type %1 in process %2").arg(u.combo_top->itemText(k)).arg(list().topLevelItemCount()));
        }
        ASSERT_TRUE(clickStep(0, 1));
        QLineEdit* sizes = u.line_edit_size;
        sizes->setFocus(Qt::MouseFocusReason);
        sizes->selectAll();
        QTest::keyClicks(sizes, QStringLiteral("128, 64, 32, 16"));
        QTest::keyClick(sizes, Qt::Key_Return);
        QApplication::processEvents();
        for (QAbstractButton* b :
             {static_cast<QAbstractButton*>(u.button_add), static_cast<QAbstractButton*>(u.radio_Adaptative),
              static_cast<QAbstractButton*>(u.button_delete)}) {
            b->click();
            QApplication::processEvents();
            did(b->objectName() + QStringLiteral(" in process 1"));
        }
        const TABpar& r = process().TABpar();
        ASSERT_EQ(r["Nit"].toInt(), 4) << "four rows typed, one added and one deleted";
        ASSERT_TRUE(r["FlagAdaptative"].toBool());
        EXPECT_EQ(r["vMaxDisp"].size(), 5u) << "one more for the adaptive row";
        saveAndReopen(0, 0, true);
    });
}

TEST_F(RoundTripTest, SeededSequencesOfWindowCommandsReopen) {
    const int count = envInt("FLUXA_ROUNDTRIP_SEQUENCES", 2);
    const unsigned first = unsigned(envInt("FLUXA_ROUNDTRIP_SEED", 1));
    QElapsedTimer clock;
    clock.start();
    for (int k = 0; k < count; ++k) {
        const unsigned seed = first + unsigned(k);
        SCOPED_TRACE(QStringLiteral("seed %1").arg(seed).toStdString());
        runSequence(QStringLiteral("seed %1").arg(seed), [&] { randomSequence(seed, 16); });
    }
    std::cout << "round trips: " << sequences << " sequences, " << files << " files reopened in " << clock.elapsed()
              << " ms\n";
}
