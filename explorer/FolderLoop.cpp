/*
 * Repeats a selected process over several image folders, adding one new process to the tree per
 * folder. ProcessLoop picks the folders, reads the master process and hands the dialog a body
 * function; the dialog gathers one code per step and itself drives the loop. After Proceed the
 * window collapses, and then a timer calls the body for one folder per turn, so the window can
 * repaint and take a Cancel click in between. The body copies or links the steps in ascending
 * order, and the folderLoop rules tell it from which step on the copy must count as never run.
 */
#include "explorer/FolderLoop.h"

#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "core/ItemAddress.h"
#include "core/procTools.h"
#include "explorer/CopyRoot.h"
#include "explorer/Fluxa_Explorer.h"
#include "explorer/ProcessStore.h"
#include "explorer/ProcessTree.h"
#include "explorer/TreeIcons.h"
#include "gui/gFluxa_Tab_p.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

using Ite = ITEpar::F;
using Tre = TREpar::F;

// Keeps the project and tree of `ind` and replaces the rest, so master and copy addresses built
// from one `ind` differ in process, step and version but stay in the same tree.
Value at(const Value& ind, int process, int step, int version) {
    return ItemAddress::of(ItemAddress::part(ind, ItemAddress::Project, 0), ItemAddress::part(ind, ItemAddress::Tree, 0), process, step, version);
}

// These three arrays are indexed by the option code (copy 0, link 1, changeFolder 2), so their
// order must follow the enum; `none` is -1 and must not be used as an index.
const char* const onIcons[] = {"copy_process.png", "link.png", "change_folder.png"};
const char* const offIcons[] = {"copy_process_off.png", "unlink.png", "change_folder_off.png"};
const char* const tips[] = {"Copy the item", "Link the item", "Change the folder"};

// Sizes are in pixels because the rows, title and buttons of the dialog have fixed pixel heights.
QFont pixelFont(const QFont& base, int size, bool bold = false) {
    QFont f = base;
    f.setPixelSize(size);
    f.setBold(bold);
    return f;
}

// Lets the user pick several folders at once, which QFileDialog's Directory mode does not offer by
// itself.
QStringList defaultChooseDirectories(QWidget*) {
    QFileDialog dialog(nullptr, QStringLiteral("Select folders for process loop"));
    dialog.setWindowIconText(QStringLiteral("Select folders for process loop"));
    dialog.setWindowIcon(TreeIcons::icon(QStringLiteral("process_loop.png")));
    dialog.setFileMode(QFileDialog::Directory);
    // Qt's own dialog is needed here: its list and tree views are child widgets that can be found
    // below and switched to extended selection, while a native dialog has none to find.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    for (QAbstractItemView* view : dialog.findChildren<QListView*>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (QAbstractItemView* view : dialog.findChildren<QTreeView*>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // An empty list stands for cancelled, and the caller then stops before it opens the loop
    // dialog.
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

} // namespace

// ================================================================ rules

namespace folderLoop {

// For example, process "Filter" and folder "/data/run1" give "Filter (.../run1/)".
QString copyName(const QString& processName, const QString& folder) {
    return processName + QStringLiteral(" (.../") + ownName(folder) + QStringLiteral("/)");
}

// With three steps, offers {true, true, true} give {copy, copy, changeFolder} and {true, true,
// false} give {copy, copy, none}. An empty list gives no codes.
QList<int> initialCodes(const QList<bool>& offered) {
    QList<int> codes;
    for (int j = 0; j < offered.size(); ++j) {
        if (j + 1 < offered.size()) codes << copy;
        else codes << (offered[j] ? changeFolder : none);
    }
    return codes;
}

namespace {
// The last step whose code links it, with every step before it.
int lastLinkedStep(const QList<int>& codes) {
    // `none` counts as a link because process_loop links every step that is neither copied nor
    // given a new folder. The codes {copy, link, copy, changeFolder} give 1; without a link the
    // result is -1, so callers can start their scan at the result plus one.
    int lastLink = -1;
    for (int j = 0; j < codes.size(); ++j)
        if (codes[j] == link || codes[j] == none) lastLink = j;
    return lastLink;
}
} // namespace

// For {changeFolder, link, copy, changeFolder} the scan starts at step 2 and returns 3: the change
// at step 0 is lost to the link at step 1. For {changeFolder, link, copy} nothing is left and the
// result is -1.
int firstChangedStep(const QList<int>& codes) {
    for (int j = lastLinkedStep(codes) + 1; j < codes.size(); ++j)
        if (codes[j] == changeFolder) return j;
    return -1;
}

int firstResetStep(const QList<int>& codes, const QList<bool>& preProcessing) {
    const int changed = firstChangedStep(codes);
    if (changed < 0) return -1;
    // With {copy, copy, changeFolder} and step 1 pre-processing, the result is 1 instead of 2.
    // With {copy, link, changeFolder} the scan starts after the link, so step 1 keeps the master's
    // background and the result is 2. value() reads false past the end, so a short `preProcessing`
    // list does no harm.
    for (int j = lastLinkedStep(codes) + 1; j < changed; ++j)
        if (preProcessing.value(j)) return j;
    return changed;
}

} // namespace folderLoop

// ================================================================ dialog

FolderLoopDialog::FolderLoopDialog(const QStringList& icons, const QStringList& names, const QList<bool>& offered,
                                   QWidget* parent, Body body, QStringList folders, const QString& processName)
    : QDialog(parent), func(std::move(body)), paths(std::move(folders)) {
    setObjectName(QStringLiteral("FolderLoopDialog"));
    setWindowTitle(QStringLiteral("Process loop over folders"));
    setWindowIconText(QStringLiteral("Process loop over folders"));
    setWindowIcon(TreeIcons::icon(QStringLiteral("process_loop.png")));
    nfolders = int(paths.size());
    nstep = int(names.size());
    // One code per entry of `offered`, read below by step index, so `offered` must be at least as
    // long as `names`.
    step_options = folderLoop::initialCodes(offered);

    const QFont base = parent ? parent->font() : font();
    const QFont titleFont = pixelFont(base, 14 + 12, true);
    const QFont stepFont = pixelFont(base, 14 + 8);
    const QFont buttonFont = pixelFont(base, 14 + 2);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(10, 5, 10, 5);
    main->setSpacing(spacing);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(TreeIcons::pixmap(QStringLiteral("process_loop.png"))
                        .scaled(optionIconOn, optionIconOn, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    icon->setFixedSize(optionIconOn, titleHeight);
    auto* name = new QLabel(processName, this);
    name->setTextFormat(Qt::PlainText);
    name->setFont(titleFont);
    name->setFixedHeight(titleHeight);
    name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->addWidget(icon);
    header->addWidget(name, 1);
    main->addLayout(header);

    title_label = new QLabel(QStringLiteral("Configure each step of the process"), this);
    title_label->setObjectName(QStringLiteral("title_label"));
    title_label->setTextFormat(Qt::PlainText);
    title_label->setFont(titleFont);
    title_label->setFixedHeight(titleHeight);
    main->addWidget(title_label);

    for (int j = 0; j < nstep; ++j) {
        // Each step gets a widget of its own so that proceed() can hide the whole row with one
        // call.
        auto* row = new QWidget(this);
        row->setFixedHeight(buttonSize);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        auto* stepIcon = new QLabel(row);
        stepIcon->setPixmap(QPixmap(icons.value(j)).scaled(buttonSize, buttonSize, Qt::KeepAspectRatio,
                                                          Qt::SmoothTransformation));
        stepIcon->setFixedSize(buttonSize, buttonSize);
        h->addWidget(stepIcon);
        h->addSpacing(10);
        auto* stepName = new QLabel(names.value(j), row);
        stepName->setTextFormat(Qt::PlainText);
        stepName->setFont(stepFont);
        stepName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        h->addWidget(stepName);
        h->addStretch(1);
        QList<QPushButton*> group;
        for (int o = 0; o < 3; ++o) {
            if (o == folderLoop::changeFolder && !offered.value(j)) {
                // The gap keeps the button columns aligned, and the null entry keeps the position
                // in `group` equal to the option code. Users of buttons_group therefore have to
                // test for null.
                h->addSpacing(buttonSize);
                group << nullptr;
                continue;
            }
            auto* b = new QPushButton(row);
            b->setObjectName(QStringLiteral("button_%1_%2").arg(options_list[o]).arg(j));
            b->setCheckable(true);
            b->setFixedSize(buttonSize, buttonSize);
            b->setStyleSheet(QStringLiteral("QPushButton{border: none;}"));
            b->setCursor(Qt::PointingHandCursor);
            b->setToolTip(QString::fromLatin1(tips[o]));
            // clicked comes from the user and not from setChecked(), so setOption() can set the
            // buttons without calling itself again.
            connect(b, &QPushButton::clicked, this,
                    [this, j, o] { tabDetail::guardedAction(this, "loop option", [&] { setOption(j, o); }); });
            h->addWidget(b);
            group << b;
        }
        buttons_group << group;
        widgets << row;
        main->addWidget(row);
        for (int o = 0; o < 3; ++o)
            if (QPushButton* b = group[o]) {
                // A code of `none` (-1) equals no option, so such a row opens with no button
                // checked.
                b->setChecked(step_options[j] == o);
                setButtonIcon(b, o, step_options[j] == o);
            }
    }

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    progress_bar = new QProgressBar(this);
    progress_bar->setFixedHeight(bottomHeight);
    // Measured now, while the title holds its longest fixed text and the large font; proceed()
    // changes both.
    progress_bar->setFixedWidth(QFontMetrics(titleFont).horizontalAdvance(title_label->text()));
    progress_bar->hide();
    cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
    proceed_button = new QPushButton(QStringLiteral("Proceed"), this);
    for (QPushButton* b : {cancel_button, proceed_button}) {
        b->setFixedHeight(bottomHeight);
        b->setFont(buttonFont);
    }
    bottom->addWidget(progress_bar);
    bottom->addStretch(1);
    bottom->addWidget(cancel_button);
    bottom->addWidget(proceed_button);
    main->addLayout(bottom);
    // Must match the layout above, as the window cannot grow with its content: three steps give 3
    // * (56 + 18) + 160 = 382 pixels.
    setFixedHeight(fullHeight());

    timer = new QTimer(this);
    timer->setSingleShot(true);
    // A zero interval fires once the pending events are handled, and single shot means that tick()
    // has to ask for each further turn.
    timer->setInterval(0);
    connect(timer, &QTimer::timeout, this, [this] { tick(); });
    connect(proceed_button, &QPushButton::clicked, this,
            [this] { tabDetail::guardedAction(this, "Proceed", [&] { proceed(); }); });
    connect(cancel_button, &QPushButton::clicked, this,
            [this] { tabDetail::guardedAction(this, "Cancel", [&] { cancel(); }); });
}

// `option` must be 0 to 2, as it indexes the icon arrays. Only the icon changes size, 42 pixels
// when on and 24 when off; the button keeps its fixed size, so the row does not shift.
void FolderLoopDialog::setButtonIcon(QPushButton* b, int option, bool on) {
    const int s = on ? optionIconOn : optionIconOff;
    b->setIcon(TreeIcons::icon(QString::fromLatin1(on ? onIcons[option] : offIcons[option])));
    b->setIconSize(QSize(s, s));
}

void FolderLoopDialog::setOption(int step, int option) {
    // The range tests must stay ahead of the lookup, which they protect. A null button means that
    // the option is not offered for this step.
    if (step < 0 || step >= nstep || option < 0 || option > 2 || !buttons_group[step][option]) return;
    for (int o = 0; o < 3; ++o)
        if (QPushButton* b = buttons_group[step][o]) {
            // A click on a checkable button flips it, so a second click on the chosen option would
            // switch it off; setting all buttons from `option` turns it on again and clears the
            // others.
            b->setChecked(o == option);
            setButtonIcon(b, o, o == option);
        }
    step_options[step] = option;
}

void FolderLoopDialog::proceed() {
    if (loop_running) return;
    // Set before the collapse starts: collapsed() reads it to choose between starting the loop and
    // closing.
    loop_running = true;
    title_label->setText(QStringLiteral("Preparing copy..."));
    title_label->setFont(pixelFont(title_label->font(), 14 + 8));
    proceed_button->hide();
    for (QWidget* w : widgets)
        w->hide();
    progress_bar->setMaximum(nfolders);
    progress_bar->setValue(0);
    progress_bar->show();
    // The fixed height had set the minimum as well, and a window cannot shrink below that however
    // far the animated maximum falls.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    // A non-null `animation` also tells cancel() that the collapse is still under way.
    animation = new QPropertyAnimation(this, "maximumHeight", this);
    animation->setDuration(300);
    animation->setStartValue(fullHeight());
    animation->setEndValue(compactHeight);
    connect(animation, &QPropertyAnimation::finished, this, [this] { collapsed(); });
    animation->start();
}

void FolderLoopDialog::collapsed() {
    setFixedHeight(compactHeight);
    // This runs inside the animation's own finished signal, so the object is deleted later, from
    // the event loop, and not while it is still emitting.
    if (animation) animation->deleteLater();
    animation = nullptr;
    // The flag is down here when Cancel was pressed during the collapse; no folder has been
    // handled then.
    if (loop_running) timer->start();
    else done(0);
}

void FolderLoopDialog::tick() {
    if (!loop_running) return;
    if (iteration < nfolders) {
        title_label->setText(paths[iteration]);
        bool ok = true;
        tabDetail::guardedHandler(this, "process loop", [&] {
            // Turns true again only after func has returned, so an exception held back by
            // guardedHandler can still be noticed after the call.
            ok = false;
            func(iteration, step_options);
            ok = true;
        });
        progress_bar->setValue(iteration);
        ++iteration;
        // A failed folder ends the loop; the copies made stay.
        if (!ok) loop_running = false;
        // Armed only after the folder is finished, so turns do not overlap. If cancel() ran while
        // func was at work, the flag is down and no further turn follows. After a failure the
        // dialog stays open until it is cancelled.
        if (loop_running) timer->start();
        return;
    }
    // Reached one turn after the last folder: three folders take four turns, with the bar at 0, 1,
    // 2 and finally 3.
    progress_bar->setValue(nfolders);
    loop_running = false;
    done(0);
}

// Takes effect between folders, since a folder being handled runs to its end inside tick().
// Processes already added are kept.
void FolderLoopDialog::cancel() {
    if (animation) {
        // Closed once the collapse has ended.
        loop_running = false;
        timer->stop();
        return;
    }
    loop_running = false;
    timer->stop();
    done(0);
}

// Escape and the window's close button reach QDialog::reject(), so they have to stop the timer and
// respect the collapse like the Cancel button. cancel() closes through done(), which does not lead
// back here.
void FolderLoopDialog::reject() { cancel(); }

// ================================================================ the loop

void ProcessLoop::button_process_loop_action() {
    pri.Info.magenta(QStringLiteral("Process loop over folders"));
    ProcessTree* list = explorer_->processTree;
    const QStringList folders = chooseDirectories ? chooseDirectories(list) : defaultChooseDirectories(list);
    if (folders.isEmpty()) return;
    const TREpar& T = explorer_->TRE();
    if (!T.get(Tre::process).isNumber()) return;
    Value& its = explorer_->itemsFromTRE(T);
    // Entry 0 is the process item and the steps follow from 1, so step j of the dialog is entry j
    // + 1 here. The reference cast throws if entry 0 is not an ITEpar.
    const ITEpar& process = dynamic_cast<const ITEpar&>(its.list()[0].record());
    const Value master = process.get(Ite::ind);
    const int type = process.get(Ite::Process).toInt();
    const QString name = process.get(Ite::name);
    QStringList icons, names;
    QList<bool> offered;
    for (std::size_t k = 1; k < its.size(); ++k) {
        const TABpar& step = its.list()[k].record();
        icons << icons_path() + step.get(Ite::icon);
        names << step.get(Ite::name);
        offered << (step.get(Ite::Step).toCode() != StepTypes::cal);
    }
    // The body captures its data by value and holds no reference to `its` or `process`, as it adds
    // processes to the tree while it runs. Dialog and body get the same folder list, so index i
    // means the same folder in both.
    FolderLoopDialog dialog(icons, names, offered, list,
                            [this, folders, type, master, name](int i, const QList<int>& codes) {
                                process_loop(folders, type, master, name, i, codes);
                            },
                            folders, name);
    if (runDialog) runDialog(dialog);
    else dialog.exec();
}

void ProcessLoop::process_loop(const QStringList& paths, int processType, const Value& ind, const QString& name0, int i,
                               const QList<int>& opts) {
    ProcessTree* list = explorer_->processTree;
    // Taken before the new row is appended, so it is both the row of the copy and the process
    // number in its addresses.
    const int n = list->topLevelItemCount();
    QTreeWidgetItem* row = list->createProcessItem(processType, n, true, folderLoop::copyName(name0, paths.value(i)));
    if (!row) return;
    const int steps = row->childCount();
    auto stepItem = [&](int c) { return list->itemOfRow(n, c + 1); };
    auto showRows = [&](int from, int to) {
        for (int c = from; c <= to && c < steps; ++c)
            if (ITEpar* s = stepItem(c)) list->setStepRowShown(row->child(c), s->get(Ite::active));
    };
    // A step whose folder changed, and every later one, has run on nothing
    // yet: the master's results are not theirs. Nor is a copied minimum
    // background that later steps would subtract from the new images: it is
    // made again from the new folder (a linked one stays the master's).
    QList<bool> preProcessing;
    // Exactly one entry per step, false where there is no item, so that the list lines up with the
    // step codes.
    for (int c = 0; c < steps; ++c) {
        const ITEpar* s = stepItem(c);
        preProcessing << (s && s->get(Ite::Step).toCode() == StepTypes::min);
    }
    // Needed before the copying starts, because the loop below already treats copies from `first`
    // on differently.
    const int first = folderLoop::firstResetStep(opts, preProcessing);
    // The order must be ascending: a link at step j replaces what steps 0 to j received, so a
    // later pass over an earlier step would undo part of it.
    for (int j = 0; j < steps && j < opts.size(); ++j) {
        const Value master = at(ind, ItemAddress::part(ind, ItemAddress::Process, 0), j, -1);
        const Value slave = at(ind, n, j, 0);
        if (opts[j] == folderLoop::copy || opts[j] == folderLoop::changeFolder) {
            const std::optional<Value> copied = explorer_->copy_pars(slave, master, true);
            // What the copy runs again reads the images its background is
            // made from, and writes where its own folder leads, never into
            // the master's.
            if (copied && (opts[j] == folderLoop::changeFolder || (first >= 0 && j >= first))) {
                // With {copy, copy, changeFolder} and step 1 pre-processing, `first` is 1: steps 1
                // and 2 get their own root and the new folder, while step 0 stays a plain copy.
                folderLoop::giveOwnRoot(explorer_->store(), *copied, paths.value(i));
                explorer_->changeFolder(*copied, paths.value(i));
                if (ITEpar* s = stepItem(j)) explorer_->setITElayout(s);
            }
            showRows(j, j);
        } else {
            // Also taken for `none`. As the link covers the earlier steps too, the visibility of
            // all rows from 0 to j is set again.
            explorer_->link_pars(slave, master, false);
            showRows(0, j);
        }
    }
    // A separate pass, because inheritance concerns later steps and these must have received their
    // own parameters first. Steps before `first` keep their run record.
    if (first >= 0)
        for (int c = first; c < steps; ++c)
            if (ITEpar* s = stepItem(c)) {
                explorer_->resetRunRecord(s->get(Ite::ind));
                // Later steps learn that no minimum images are made yet.
                explorer_->inheritance(s->get(Ite::ind));
                explorer_->setITElayout(s);
            }
    // Covers all steps, not just the reset ones, and comes last so that the markers are drawn from
    // the final records.
    for (int c = 0; c < steps; ++c)
        if (ITEpar* s = stepItem(c)) list->setStepMarker(row->child(c), *s);
    // The copy's steps to run again make its project runnable.
    list->adjustSwitches();
}
