/*
 * Supplies the fixtures for tests of a parameter tab: a record with one field per case, a tab that
 * binds this record to a form, and a window that answers the tab's service calls. The tab's
 * constructor fills its text tables, binds the form and then installs hooks that write a word to a
 * shared log. openStep makes a current step and empties that log, so a test afterwards reads just
 * the entries its own action caused. The button callbacks stand for work that succeeds, fails at
 * once or fails in its slow part.
 */
#pragma once
// A small tab on a Designer form with one widget of every bound kind, and a
// main window that offers the services a tab asks for.

#include "gui/StepTabs.h"
#include "gui/gFluxaServices.h"
#include "gui/gFluxa_Tab.h"
#include "ui_basetabform.h"

#include <QThread>

#include <functional>
#include <future>

class TestPar : public TABpar {
    FLUXA_RECORD(TestPar)
public:
    // The base is built with its setup deferred, because setup has to come after the fields are
    // added.
    explicit TestPar(ProcStep ps = {}) : TABpar(DeferSetup{}) {
        addField(QStringLiteral("Process"), ps.Process);
        addField(QStringLiteral("Step"), ps.Step);
        addField(QStringLiteral("Nit"), 10);
        addField(QStringLiteral("dt"), 0.5);
        addField(QStringLiteral("live"), 0);
        addField(QStringLiteral("FlagBordo"), false);
        addField(QStringLiteral("Bare"), false); // no Flag: check_Bare stays unbound
        addField(QStringLiteral("FlagFast"), false);
        addField(QStringLiteral("path"), QStringLiteral("./"));
        addField(QStringLiteral("note"), QString());
        addField(QStringLiteral("outType"), 0);
        addField(QStringLiteral("kind"), 0);
        // -1 because the matching table, empty_items, has no entry that an index from 0 upwards
        // could name.
        addField(QStringLiteral("empty"), -1);
        addField(QStringLiteral("x"), 0);
        addField(QStringLiteral("y"), 0);
        addField(QStringLiteral("w"), 1000);
        addField(QStringLiteral("h"), 800);
        addField(QStringLiteral("W"), 1000);
        addField(QStringLiteral("H"), 800);
        addField(QStringLiteral("result"), 0);
        setup(QStringLiteral("TestPar"), QStringLiteral("Test"));
        // A display choice: applied and stored, never a version of its own.
        appendUnchecked({QStringLiteral("note")});
    }
};

class TestTab : public gFluxa_Tab {
    Q_OBJECT
public:
    explicit TestTab(QWidget* parent = nullptr, const QString& name = QStringLiteral("Test"))
        : gFluxa_Tab(parent, makeTabForm<Ui::BaseTabForm>(), std::make_unique<TestPar>()) {
        setTABname(name);
        setItemTable(QStringLiteral("outType_items"),
                     {QStringLiteral("binary (.mat)"), QStringLiteral("tecplot (.plt)"), QStringLiteral("text (.dat)")});
        // A permutation of the indices 0 to 2 of outType_items; adding or removing an item there
        // means changing this list too.
        setOrderTable(QStringLiteral("outType_order"), {2, 0, 1});
        setItemTable(QStringLiteral("empty_items"), {});
        setTipTable(QStringLiteral("spin_tips"), {{QStringLiteral("Nit"), QStringLiteral("Number of iterations")},
                                                  {QStringLiteral("dt"), QStringLiteral("Time step")}});
        setTipTable(QStringLiteral("check_tips"), {{QStringLiteral("Bordo"), QStringLiteral("Border")},
                                                   {QStringLiteral("Bare"), QStringLiteral("Bare")}});
        setTipTable(QStringLiteral("button_tips"), {{QStringLiteral("compute"), QStringLiteral("Compute")}});
        bindForm([this] { addSpin_valueChanged(f().spin_live); });
        // The hooks are set after bindForm, so nothing that call runs can reach the log through
        // them.
        hooks().adjustTABpar = [this] { log << QStringLiteral("adjust"); };
        hooks().setTABlayout = [this] {
            log << QStringLiteral("layout");
            setMinMaxSpinxywh();
        };
        hooks().setTABpar_bridge = [this](bool, bool) { log << QStringLiteral("bridge"); };
        // Logs the request and also carries it out, so a test can check both the log and
        // isEnabled().
        hooks().disableTab = [this](bool flag) {
            log << (flag ? QStringLiteral("disable") : QStringLiteral("enable"));
            setEnabled(!flag);
        };
    }

    Ui::BaseTabForm& f() { return form<Ui::BaseTabForm>(); }

    // Version 0 of step [0, 0, 0, 0] made from the current record and shown,
    // as when the explorer creates a step.
    void openStep() {
        // The first four numbers name the step and the fifth is the version. The record is made
        // before it is shown, and the log is cleared last because the hooks may write to it on the
        // way.
        gen_TABpar(Value::listOf({0, 0, 0, 0, 0}));
        adjustTABparInd();
        setTABpar_at(Value::listOf({0, 0, 0, 0, 0}));
        log.clear();
    }

    QStringList log;
    // What the slow part of button_compute does to its copy.
    std::function<void(::TABpar&)> slowBody = [](::TABpar& copy) {
        // With the default Nit of 10 the copy ends with result 20.
        copy[QStringLiteral("result")] = copy[QStringLiteral("Nit")].toInt() * 2;
    };
    // Null until button_compute_action_future has run, then the thread it ran on.
    QThread* slowThread = nullptr;

    // Logs Nit as the record holds it at this moment; compared with the entry of spin_Nit_action
    // it shows whether the value changed in between.
    Q_INVOKABLE void spin_Nit_preaction() { log << QStringLiteral("preaction ") + TABpar()[QStringLiteral("Nit")].str(); }
    // 13 iterations are a trial value: applied but kept out of the history.
    Q_INVOKABLE bool spin_Nit_action() {
        log << QStringLiteral("action ") + TABpar()[QStringLiteral("Nit")].str();
        return TABpar()[QStringLiteral("Nit")].toInt() == 13;
    }
    Q_INVOKABLE void check_Bordo_preset() { log << QStringLiteral("preset ") + f().check_Bordo->text(); }
    Q_INVOKABLE void check_Bordo_set() {
        log << QStringLiteral("set ") + (f().check_Bordo->isChecked() ? QStringLiteral("on") : QStringLiteral("off"));
    }
    // Works on the record it is handed, not on TABpar(). The thread is noted first, so it is known
    // even if slowBody throws.
    Q_INVOKABLE void button_compute_action_future(::TABpar* copy) {
        slowThread = QThread::currentThread();
        slowBody(*copy);
    }
    Q_INVOKABLE void button_close_tab_action() { log << QStringLiteral("close_tab"); }
    // Changes the tab's own record before throwing, so a test can see what becomes of a half-done
    // change.
    Q_INVOKABLE void button_fail_action() {
        TABpar()[QStringLiteral("result")] = -1;
        throw std::runtime_error("first part failed");
    }
    // Writes -2 to the copy, where button_fail_action writes -1 to the tab's record, so the two
    // failures can be told apart.
    Q_INVOKABLE void button_failslow_action_future(::TABpar* copy) {
        (*copy)[QStringLiteral("result")] = -2;
        throw std::runtime_error("slow part failed");
    }
};

// A main window whose explorer knows one master process.
class FakeMain : public QWidget, public MainWindowServices, public ExplorerServices {
public:
    FakeMain() {
        master = std::make_unique<TABpar>(QStringLiteral("Master PIV"), QStringLiteral("Fluxa_Explorer"));
        (*master)[QStringLiteral("ind")] = Value::listOf({0, 0, 2, -1, 0});
    }
    RunControl flagRun = RunControl::idle;
    std::unique_ptr<TABpar> master;
    // Arguments of unlink_pars and reset_step in call order; the calls have no other effect.
    QList<Value> unlinked, resets;

    RunControl FlagRun() const override { return flagRun; }
    // The window is its own explorer, so one object answers both service interfaces.
    ExplorerServices* explorer() override { return this; }
    void unlink_pars(const Value& ind) override { unlinked << ind; }
    void reset_step(const Value& ind) override { resets << ind; }
    // Gives the same master for any index. The pointer stays owned by this object and is valid
    // only as long as master is.
    QList<const TABpar*> ITEsfromInd(const Value&) const override { return {master.get()}; }
};
