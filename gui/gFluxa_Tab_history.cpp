// Base tab: the version store, applying a record, undo, redo and the history
// menu.

#include "gui/gFluxa_Tab.h"

#include "core/ItemAddress.h"
#include "gui/gFluxaServices.h"
#include "gui/gFluxa_Tab_p.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>

namespace {

using Base = ::TABpar::F;


// The version is level 4 of an address. An address that is too short, or no list at all, reads as
// 0 at the missing levels, so [0, 1, 2, 0] names version 0.
int indAt(const Value& ind, int level) { return ind.isList() && int(ind.size()) > level ? ind[level].toInt() : 0; }

// Python-style index into a list: negative counts from the end; null when
// outside.
Value* child(const Value* list, int index) {
    // With three entries, -1 becomes 2 and names the last one, while -4 becomes -1 and gives null.
    // A null list gives null too, so lookups can be chained without a check in between.
    if (!list || !list->isList()) return nullptr;
    const int n = int(list->size());
    if (index < 0) index += n;
    if (index < 0 || index >= n) return nullptr;
    return const_cast<Value*>(&(*list)[std::size_t(index)]);
}

using tabDetail::isLinked;
using tabDetail::runState;

// A record without the field, or with one that is not a number, counts as a real record.
bool isPlaceholder(const TABpar& r) {
    const Value* f = r.find(QStringLiteral("FlagNone"));
    return f && f->isNumber() && f->toBool();
}

// Undo-bar parts that no owner has placed yet stay hidden: shown without a
// parent they would open as windows of their own.
void showPlaced(QWidget* w, bool visible) {
    if (w->parentWidget()) w->setVisible(visible);
}

// An address without a fifth level stays as it is; it is not extended.
void setVersion(Value& ind, int version) {
    if (ind.isList() && ind.size() > 4) ind[4] = version;
}

} // namespace

// ================================================================ store

void gFluxa_Tab::bindStore(Value* store) { store_ = store ? store : &ownStore_; }

// Walks the first four levels of ind from the root of the store, growing each list as needed, then
// fills the version list found there. FlagInsert picks the level where a new branch is put in; at
// the other levels existing entries are reused. The result is the whole store, not the new entry.
Value& gFluxa_Tab::gen_TABpar(const Value& ind, bool FlagEmptyPrev, bool FlagNone, int FlagInsert, const Value& Process,
                              const Value& Step) {
    Value* level = store_;
    if (!level->isList()) *level = Value(Value::List{});
    for (int depth = 0; depth < 4; ++depth) {
        auto& lst = level->list();
        int i = indAt(ind, depth);
        // A negative index names an existing entry from the end; with none
        // there is nothing to grow below it.
        if (i < 0 && (i += int(lst.size())) < 0) return *store_;
        // Inserting pushes the later siblings up by one. An index past the end is pulled back to
        // the new last entry: index 5 in a list of two inserts at 2, and i becomes 2.
        if (FlagInsert == depth) {
            lst.insert(lst.begin() + std::min<std::size_t>(std::size_t(i), lst.size()), Value(Value::List{}));
            i = std::min(i, int(lst.size()) - 1);
        } else {
            // Fills the gap with empty lists until index i exists: a list of one with i = 3 gets
            // three more.
            while (int(lst.size()) <= i)
                lst.emplace_back(Value::List{});
        }
        // The pointer is taken only once the list has its final size, since an insert or append
        // may move the elements.
        level = &lst[std::size_t(i)];
        if (!level->isList()) *level = Value(Value::List{});
    }
    if (FlagEmptyPrev) return *store_;

    auto& versions = level->list();
    // A negative version counts as 0 here, so -1 on an empty list still creates one entry.
    const int i = std::max(0, indAt(ind, 4));
    auto makeEntry = [&](int position) {
        // A null entry holds the position without a record. TABpar_at gives null for it, and
        // isNewPar takes anything compared with it as new.
        if (FlagNone) return Value();
        // The type is used only when both parts are given; with just one of them newInstance gets
        // two null values.
        const bool typed = !Process.isNull() && !Step.isNull();
        std::unique_ptr<::TABpar> r = ParClass_->newInstance(typed ? Process : Value(), typed ? Step : Value());
        // Each entry stores the position it really gets, not the version asked for, so entries
        // added to fill a gap have distinct addresses.
        Value address = ind;
        setVersion(address, position);
        (*r)[Base::ind] = address;
        pri.Coding.yellow(QStringLiteral("   |-> +++ %1: new par %2 <%3>").arg(r->nameText(), address.str(), TABname_));
        return Value(std::move(r));
    };
    // At the version level nothing is shifted: an existing entry is replaced, otherwise a single
    // one is appended. Version 7 in a list of two therefore lands at 2, whereas the other branch
    // would fill up to 7.
    if (FlagInsert == 4) {
        if (i < int(versions.size())) versions[std::size_t(i)] = makeEntry(i);
        else versions.push_back(makeEntry(int(versions.size())));
    } else {
        while (int(versions.size()) <= i)
            versions.push_back(makeEntry(int(versions.size())));
    }
    return *store_;
}

// Gives the list of versions of a step, which may be empty, or null when a level of the path is
// absent. Unlike gen_TABpar it creates nothing, so it can be used to test whether a step is
// stored. The pointer leads into the store and should not be kept across calls that add or erase
// entries.
Value* gFluxa_Tab::TABpar_prev_at(const Value& ind) const {
    Value* level = store_;
    for (int depth = 0; depth < 4; ++depth) {
        level = child(level, indAt(ind, depth));
        if (!level) return nullptr;
    }
    return level->isList() ? level : nullptr;
}

::TABpar* gFluxa_Tab::TABpar_at(const Value& ind) const {
    // Null covers a missing path, a version out of range and a null entry alike. Version -1 gives
    // the newest record.
    Value* versions = TABpar_prev_at(ind);
    Value* entry = child(versions, indAt(ind, 4));
    return entry && entry->isRecord() ? &entry->record() : nullptr;
}

const ::TABpar* gFluxa_Tab::sameStepPrevious() const {
    const Value& ind = (*TABpar_)[Base::ind];
    // The stored version comes first. The fallback is the record that setTABpar applied last, and
    // it is taken only when it belongs to the same step; otherwise the result is null.
    if (const ::TABpar* stored = TABpar_at(ind)) return stored;
    if (ItemAddress::sameStep((*TABpar_old_)[Base::ind], ind)) return TABpar_old_.get();
    return nullptr;
}

// ================================================================ versions

bool gFluxa_Tab::isNewPar() {
    const Value* versions = TABpar_prev_at((*TABpar_)[Base::ind]);
    // Without any version FlagAddPrev_ alone decides, and with the flag off an edit never counts
    // as new.
    if (!versions || versions->size() == 0) return FlagAddPrev_;
    if (!FlagAddPrev_) return false;
    const Value& newest = versions->list().back();
    if (!newest.isRecord()) return true;
    // The comparison is with the newest version, even when the tab shows an older one. The address
    // is left out, because a different position alone is not an edit.
    const bool different = TABpar_->isDifferentFrom(newest.record(), {Base::ind}, {}, false, false);
    if (different) newest.record().printDifferences(*TABpar_, {Base::ind});
    return different;
}

Value gFluxa_Tab::add_TABpar(const QString& tip, bool FlagNewPar) {
    // A copy, because add_TABpar_copy rewrites the address in TABpar_ while the bridge hook must
    // still get the one from before.
    const Value ind = (*TABpar_)[Base::ind];
    Value* versions = TABpar_prev_at(ind);
    const bool empty = !versions || versions->size() == 0;
    auto addVersion = [&] {
        // The differences are printed before the append, while the last entry is still the
        // previous newest version.
        if (!empty && versions->list().back().isRecord())
            versions->list().back().record().printDifferences(*TABpar_, {Base::ind});
        add_TABpar_copy(tip, ind);
        hooks_.add_TABpar_bridge(tip, ind);
    };
    if ((FlagNewPar || empty) && FlagAddPrev_) {
        addVersion();
    } else {
        // versions may be null here, but only when FlagAddPrev_ is off, since an empty list with
        // the flag on takes the branch above. The condition therefore has to be tested before the
        // pointer is followed.
        switch (FlagAddPrev_ ? moveEqualEditToNewest(*versions) : NewestMove::none) {
        case NewestMove::moved: break; // the newest version already holds this record
        case NewestMove::declined: addVersion(); break;
        case NewestMove::none: adjustTABparInd(); break;
        }
    }

    if (FlagPrevPropagation_) {
        const Value current = (*TABpar_)[Base::ind];
        if (Value* list = TABpar_prev_at(current); list && list->isList())
            if (::TABpar* source = TABpar_at(current)) {
                // source is itself one of the entries the loop writes to, so the values are read
                // from a separate clone.
                const std::unique_ptr<::TABpar> model = source->clone();
                for (Value& v : list->list())
                    if (v.isRecord()) v.record().copyfrom(model.get(), QStringList{Base::ind, QStringLiteral("tip")});
            }
    }
    return (*TABpar_)[Base::ind];
}

// Handles an edit made on an older version that ends up equal to the newest one. With five
// versions and the tab at 2, such an edit moves the address to 4 instead of adding a sixth
// version. The result tells add_TABpar whether the move was done, was refused by the hook, or does
// not apply.
gFluxa_Tab::NewestMove gFluxa_Tab::moveEqualEditToNewest(const Value& versions) {
    const Value ind = (*TABpar_)[Base::ind];
    const int n = int(versions.size());
    const int i = indAt(ind, 4);
    if (n == 0 || i == n - 1 || i < 0 || !versions.list().back().isRecord()) return NewestMove::none;
    if (TABpar_->isDifferentFrom(versions.list().back().record(), {Base::ind}, {}, false, false)) return NewestMove::none;
    // The new address is built apart, so TABpar_ keeps its old one when the hook declines.
    Value newest = ind;
    setVersion(newest, n - 1);
    // The other tabs must show their newest records too, else the step as
    // shown is new.
    if (!hooks_.newest_TABpar_bridge(newest)) return NewestMove::declined;
    (*TABpar_)[Base::ind] = newest;
    adjustTABparInd();
    display_controls();
    return NewestMove::moved;
}

// Appends a copy of TABpar_ as the newest version of the step and gives its address. TABpar_ takes
// over that address, so the tab then stands at the new version.
Value gFluxa_Tab::add_TABpar_copy(const QString& name, const Value& ind) {
    Value* versions = TABpar_prev_at(ind);
    if (!versions) {
        // Only the four outer levels are created. The version list stays empty, so the entry
        // appended below becomes version 0.
        gen_TABpar(ind, /*FlagEmptyPrev=*/true);
        versions = TABpar_prev_at(ind);
    }
    auto& list = versions->list();
    // The list is cut before the append, so it can hold one more than Num_Prevs_Max_. With a limit
    // of 10, a list of 11 loses its oldest entry and is back at 11 after the append.
    if (int(list.size()) > Num_Prevs_Max_) {
        list.erase(list.begin(), list.begin() + (int(list.size()) - Num_Prevs_Max_));
        // Erasing at the front moves the remaining versions down, so their stored addresses must
        // be numbered again: with one entry erased, version 1 becomes version 0.
        for (std::size_t k = 0; k < list.size(); ++k)
            if (list[k].isRecord()) setVersion(list[k].record()[Base::ind], int(k));
    }
    const int position = int(list.size());
    Value address = ind;
    setVersion(address, position);
    Value entry;
    // For a placeholder a null entry is appended and TABpar_ keeps its address, though the new
    // position is still returned.
    if (!isPlaceholder(*TABpar_)) {
        std::unique_ptr<::TABpar> copy = TABpar_->duplicate();
        (*copy)[Base::ind] = address;
        (*copy)[QStringLiteral("tip")] = name;
        (*TABpar_)[Base::ind] = address;
        pri.Coding.yellow(QStringLiteral("   |-> +++ %1: new par %2 <%3>").arg(TABpar_->nameText(), address.str(), name));
        entry = Value(std::move(copy));
    }
    list.push_back(std::move(entry));
    display_controls();
    return address;
}

// ================================================================ applying

void gFluxa_Tab::setTABpar(bool FlagAdjustPar, bool FlagBridge, bool FlagCallback,
                           std::optional<bool> FlagDisplayControls) {
    // A placeholder is applied only when a record is stored at its address.
    if (isPlaceholder(*TABpar_) && !TABpar_at((*TABpar_)[Base::ind])) return;
    pri.Coding.magenta(QStringLiteral("    --- setting %1 %2").arg(TABpar_->nameText(), (*TABpar_)[Base::ind].str()));
    {
        // Both guards go back to what they were, also when a hook fails.
        const QScopedValueRollback tabGuard(FlagSettingPar_, true);
        const FlagSettingParGuard processGuard;
        // The order matters: the record is adjusted before the layout and the settings read it,
        // and the bridge comes after the tab's own settings have run.
        if (FlagAdjustPar) hooks_.adjustTABpar();
        hooks_.setTABlayout();
        for (const Function& setting : TABsettings_)
            setting();
        TABpar_->FlagInit = true;
        if (FlagBridge) hooks_.setTABpar_bridge(FlagAdjustPar, FlagCallback);
        // Taken after the hooks, so TABpar_old_ holds the record as it was finally applied. When a
        // hook throws, this line is not reached and the previous copy stays.
        TABpar_old_->copyfrom(TABpar_.get());
        recordApplied_ = true;
        // Without an explicit choice the controls are refreshed only when the bridge is not
        // called. That is why moveToVersion, which asks for the bridge, refreshes them itself.
        if (FlagDisplayControls.value_or(!FlagBridge)) display_controls();
    }
    // Outside the block on purpose: both guards have been undone by now.
    if (!FlagCallback) adjustTABparInd();
}

void gFluxa_Tab::setTABpar_at(const Value& ind, bool FlagAdjustPar, bool FlagBridge) {
    const QString rule(50, QLatin1Char(':'));
    pri.Coding.green(rule + QStringLiteral("\nSetting previous par <%1>: %2").arg(TABname_, ind.str()));
    // With no record or a placeholder at ind nothing is applied and TABpar_ stays unchanged; the
    // two log lines are printed all the same.
    if (::TABpar* stored = TABpar_at(ind); stored && !isPlaceholder(*stored)) {
        TABpar_->copyfrom(stored);
        setTABpar(FlagAdjustPar, FlagBridge);
    }
    pri.Coding.green(QStringLiteral("Setting previous par <%1>: %2\n").arg(TABname_, ind.str()) + rule + QLatin1Char('\n'));
}

// ================================================================ undo controls

void gFluxa_Tab::display_controls() {
    if (!FlagDisplayControls_) return;
    const auto& [onlyReadLabel, button_reset_step, button_step_inherit, button_copy_step, button_link_step, icon_link,
                 icon_unlink] = stepControls_;
    const Value ind = (*TABpar_)[Base::ind];
    const bool notRun = runState(*TABpar_) == RunState::notRun;
    const bool L = isLinked(*TABpar_);
    // For a step that has run or is linked this hides the undo bar, and the early return below
    // leaves it hidden. For the others the second loop has the last word. The three buttons must
    // exist, whereas those of stepControls_ are tested for null.
    for (QWidget* b : {static_cast<QWidget*>(button_restore_undo_), static_cast<QWidget*>(button_back_),
                       static_cast<QWidget*>(button_forward_)})
        showPlaced(b, notRun && !L);
    const Value* versions = TABpar_prev_at(ind);
    const int n = versions ? int(versions->size()) : 0;

    if (onlyReadLabel) {
        MainWindowServices* main = mainWindowServices(gui_);
        ExplorerServices* explorer = explorerServices(gui_);
        QString tip;
        if (!L) {
            QString text;
            if (n > 0 && explorer) {
                const auto items = explorer->ITEsfromInd(ind);
                if (!items.isEmpty() && runState(*items.first()) != RunState::notRun) text = QStringLiteral("read-only");
            }
            onlyReadLabel->setText(text);
            tip = QStringLiteral("Link current process step to another in the same project");
            if (button_link_step) button_link_step->setIcon(icon_link);
            if (main) main->setLinkStepName(QStringLiteral("Link step to..."));
        } else {
            QString text;
            if (explorer) {
                const auto items = explorer->ITEsfromInd((*TABpar_)[QStringLiteral("link")]);
                // A link that finds no item leaves the text empty. Level 2 of the target's address
                // counts from 0 and is shown from 1, so 3 reads as "linked to 4".
                if (!items.isEmpty())
                    text = QStringLiteral("linked to %1: %2")
                               .arg((*items.first())[Base::ind][2].toInt() + 1)
                               .arg(items.first()->nameText());
            }
            onlyReadLabel->setText(text);
            tip = QStringLiteral("Unlink current process step");
            if (button_link_step) button_link_step->setIcon(icon_unlink);
            if (main) main->setLinkStepName(QStringLiteral("Unlink step"));
        }
        if (button_link_step) {
            button_link_step->setToolTip(tip);
            button_link_step->setStatusTip(tip);
            // Qt ignores setChecked on a button that is not checkable, so this has to come first.
            button_link_step->setCheckable(true);
            button_link_step->setChecked(L);
        }
        const std::optional<int> step = explorer ? explorer->selectedStep() : std::nullopt;
        const bool stepPage = explorer && step && explorer->currentTreeIsProcessTree() && *step > 0;
        const bool linkable = main && notRun && !L && !main->linkableSteps(true).empty();
        // A step that has run and is not linked shows the label and the reset button. A linked one
        // shows the label and the link button, which then serves to unlink it, even when no step
        // is linkable.
        const bool showLabel = !notRun || L;
        const bool showReset = !notRun && !L;
        const bool showInherit = main && notRun && !L && !main->IOVheritableSteps().empty();
        const bool showCopy = linkable;
        const bool showLink = linkable || L;
        QWidget* row = main ? main->w_RCL() : nullptr;
        const bool anyShown = showLabel || showReset || showInherit || showCopy || showLink;
        if (stepPage && anyShown) {
            onlyReadLabel->setVisible(showLabel);
            const std::pair<QPushButton*, bool> buttons[] = {{button_reset_step, showReset},
                                                             {button_step_inherit, showInherit},
                                                             {button_copy_step, showCopy},
                                                             {button_link_step, showLink}};
            for (const auto& [b, shown] : buttons)
                if (b) b->setVisible(shown);
            if (row) row->show();
        } else if (row) {
            row->hide();
        }
        const bool idle = !main || main->FlagRun() == RunControl::idle;
        for (QPushButton* b : {button_reset_step, button_step_inherit, button_copy_step, button_link_step})
            if (b) b->setEnabled(idle);
    }
    if (!notRun || L) return;

    const int i = indAt(ind, 4);
    for (QWidget* b : {static_cast<QWidget*>(button_restore_undo_), static_cast<QWidget*>(button_back_),
                       static_cast<QWidget*>(button_forward_)})
        showPlaced(b, n > 1);
    // Version -1 also names the newest. With three versions, 2 or -1 leaves only back enabled, and
    // 0 leaves back disabled.
    const bool atNewest = i == n - 1 || i == -1;
    button_restore_undo_->setEnabled(!atNewest);
    button_forward_->setEnabled(!atNewest);
    button_back_->setEnabled(i != 0);
}

// ================================================================ back and forward

void gFluxa_Tab::moveToVersion(int k) {
    const Value* versions = TABpar_prev_at((*TABpar_)[Base::ind]);
    const int n = versions ? int(versions->size()) : 0;
    // The range check lets callers step without testing the ends: back from version 0 asks for -1,
    // forward from the newest asks for n, and both do nothing.
    if (k < 0 || k >= n) return;
    setVersion((*TABpar_)[Base::ind], k);
    // A widget that loses the focus now commits nothing. The guard goes
    // back to what it was: a slow part still running keeps it up.
    {
        const QScopedValueRollback guard(FlagSettingPar_, true);
        setFocus();
    }
    // The address was set above and now selects the stored record, which replaces the content of
    // TABpar_. The adjusting hook is requested only for version 0.
    setTABpar_at((*TABpar_)[Base::ind], k == 0, true);
    // The tab's own undo buttons follow its position.
    display_controls();
}

void gFluxa_Tab::button_back_action() {
    const Value* versions = TABpar_prev_at((*TABpar_)[Base::ind]);
    int i = indAt((*TABpar_)[Base::ind], 4);
    // A negative version is resolved before stepping: with four versions -1 becomes 3, so back
    // leads to 2.
    if (i < 0 && versions) i += int(versions->size());
    moveToVersion(i - 1);
}

void gFluxa_Tab::button_forward_action() {
    const Value* versions = TABpar_prev_at((*TABpar_)[Base::ind]);
    int i = indAt((*TABpar_)[Base::ind], 4);
    if (i < 0 && versions) i += int(versions->size());
    moveToVersion(i + 1);
}

// Lists the versions reachable in one direction, nearest first, always closing with the first or
// the newest version. With a limit of 5, back from 10 gives 9, 8, 7, 6 and 0. At the end of the
// list one entry with offset +0 remains.
QList<gFluxa_Tab::HistoryEntry> gFluxa_Tab::historyMenuEntries(int direction) const {
    const Value* versions = TABpar_prev_at((*TABpar_)[Base::ind]);
    const int n = versions ? int(versions->size()) : 0;
    QList<HistoryEntry> entries;
    if (n == 0) return entries;
    int i = indAt((*TABpar_)[Base::ind], 4);
    if (i < 0) i += n;
    QList<int> ks;
    if (direction < 0) {
        for (int k = i - 1; k > std::max(0, i - Num_Prevs_back_forw); --k)
            ks << k;
        ks << 0;
    } else {
        for (int k = i + 1; k < std::min(n - 1, i + Num_Prevs_back_forw); ++k)
            ks << k;
        ks << n - 1;
    }
    auto label = [&](int k) {
        // The clamp is for back at the only version, where the entry for 0 asks for the tip of
        // version 1.
        const Value* v = child(versions, std::min(k, n - 1));
        return v && v->isRecord() ? v->record()[QStringLiteral("tip")].str() : QString();
    };
    // True when at least as many versions as the limit lie in that direction. The final entry is
    // then set apart by a separator, and the one before it gets the dots.
    const bool full = ks.size() == Num_Prevs_back_forw;
    for (int e = 0; e < ks.size(); ++e) {
        const int k = ks.at(e);
        // At version 3 the back entry for version 2 reads "-1: " with the tip of version 3.
        const int offset = k - i;
        // Back: the edit that the step undoes is the one of the version after.
        QString text = (offset >= 0 ? QStringLiteral("+") : QString()) + QString::number(offset) + QStringLiteral(": ") +
                       label(direction < 0 ? k + 1 : k);
        const bool last = e == ks.size() - 1;
        if (last) text += k == 0 ? QStringLiteral(" (first)") : QStringLiteral(" (current)");
        if (full && e == ks.size() - 2) text += QStringLiteral(" (...)");
        entries << HistoryEntry{k, text, full && last};
    }
    return entries;
}

std::optional<int> gFluxa_Tab::execHistoryMenu(int direction, const QPoint& globalPos) {
    QMenu menu(this);
    for (const HistoryEntry& e : historyMenuEntries(direction)) {
        if (e.separatorBefore) menu.addSeparator();
        QAction* a = menu.addAction(direction < 0 ? undo_icon_ : redo_icon_, e.text);
        a->setData(e.version);
    }
    // Blocks until the menu closes and gives null when nothing was chosen. The version travels as
    // the data of the action, so the text is free to change.
    QAction* chosen = menu.exec(globalPos);
    if (!chosen) return std::nullopt;
    return chosen->data().toInt();
}

void gFluxa_Tab::bfContextMenu(int direction, const QPoint& globalPos) {
    tabDetail::guardedHandler(this, "history menu", [&] {
        // The test asks whether a choice was made, so version 0 counts as one. moveToVersion
        // checks the range again against the list as it is after the menu has closed.
        if (const std::optional<int> k = execHistoryMenu(direction, globalPos)) moveToVersion(*k);
    });
}
