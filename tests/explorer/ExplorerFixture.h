#pragma once
// A store with projects, a current project record, the process list and the
// bin bound to it, and a stand-in main window whose run state, running step
// and animations the tests set.

#include "StoreCheck.h"

#include "core/workspaceRecords.h"
#include "explorer/ProcessTree.h"
#include "explorer/TreeCommands.h"
#include "gui/gFluxaServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMovie>
#include <QWidget>

class FakeMain : public QWidget, public MainWindowServices {
public:
    // The process clipboard lives for the session: each test starts with
    // it empty, whatever the test before copied.
    FakeMain() { ProcessTreeCommands::clipboard() = {}; }
    RunControl run = RunControl::idle;
    const TABpar* running = nullptr;
    QMovie* gear = nullptr;
    QMovie* spinner = nullptr;
    int fontSize = 14;
    RunControl FlagRun() const override { return run; }
    const TABpar* runningProcdata() const override { return running; }
    QMovie* gearMovie() override { return gear; }
    QMovie* runningMovie() override { return spinner; }
    int workspaceFontPixelSize() const override { return fontSize; }
};

// The drag handlers as the viewport receives them.
class TestProcessTree : public ProcessTree {
public:
    using ProcessTree::ProcessTree;
    using ProcessTree::dragEnterEvent;
    using ProcessTree::dragLeaveEvent;
    using ProcessTree::dragMoveEvent;
    using ProcessTree::dropEvent;
};

struct TreesFixture {
    FakeMain main;
    Value store = newWorkspaceStore(12);
    TREpar TRE;
    ITEpar ITE;
    TestProcessTree* list = nullptr;
    TestProcessTree* bin = nullptr;

    explicit TreesFixture(int projects = 1) {
        for (int p = 0; p < projects; ++p) {
            TREpar project;
            project["project"] = p;
            project["name"] = QStringLiteral("Project %1").arg(p + 1);
            const Value entries = projectEntries(project, int(store.size()));
            for (std::size_t level = 0; level < store.size(); ++level)
                store.list()[level].append(entries.list()[level]);
        }
        TRE["project"] = 0;
        list = new TestProcessTree(&main);
        bin = new TestProcessTree(&main, list);
        list->restoreTree = bin;
        for (ProcessTree* t : {static_cast<ProcessTree*>(list), static_cast<ProcessTree*>(bin)}) {
            t->gui = &main;
            t->store = &store;
            t->TRE = &TRE;
            t->ITE = &ITE;
        }
        main.resize(900, 900);
        list->setGeometry(0, 0, 440, 880);
        bin->setGeometry(450, 0, 440, 880);
        main.show();
    }

    ProcessView view(int tree = 0) { return ProcessView(store, TRE["project"].toInt(), tree); }
    QStringList names(int tree = 0) { return processNames(view(tree)); }
    static QStringList labels(const QTreeWidget& t) {
        QStringList out;
        for (int i = 0; i < t.topLevelItemCount(); ++i)
            out << t.topLevelItem(i)->text(0);
        return out;
    }
    TABpar& projectRecord(int p = 0) { return store[0][std::size_t(p)].record(); }
};

// Drag data of the tree rows (the format is all that counts here).
inline QMimeData* rowsMime() {
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("application/x-qabstractitemmodeldatalist"), QByteArray("rows"));
    return mime;
}

// Enter, move and drop of `mime` at `p` of the tree's viewport; the drag
// then ends as a drag started in a tree ends. A refused entry ends it
// there (the platform sends no drop then), except for rows, which the test
// events carry without their source view.
inline bool dragTo(TestProcessTree& tree, const QMimeData* mime, QPoint p) {
    const bool rows = mime->hasFormat(QStringLiteral("application/x-qabstractitemmodeldatalist"));
    QDragEnterEvent enter(p, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    tree.dragEnterEvent(&enter);
    bool dropped = false;
    if (enter.isAccepted() || rows) {
        QDragMoveEvent move(p, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        tree.dragMoveEvent(&move);
        QDropEvent drop(QPointF(p), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        tree.dropEvent(&drop);
        dropped = drop.isAccepted();
    }
    ProcessTree::eventSender = nullptr;
    return dropped;
}

inline QPoint centreOfRow(QTreeWidget& tree, int row) { return tree.visualItemRect(tree.topLevelItem(row)).center(); }
inline QPoint belowTheRows(QTreeWidget& tree) {
    const QRect last = tree.visualItemRect(tree.topLevelItem(tree.topLevelItemCount() - 1));
    QTreeWidgetItem* lastItem = tree.topLevelItem(tree.topLevelItemCount() - 1);
    QRect r = last;
    for (int c = 0; c < lastItem->childCount(); ++c)
        if (!lastItem->child(c)->isHidden()) r = r.united(tree.visualItemRect(lastItem->child(c)));
    return QPoint(r.center().x(), r.bottom() + 30);
}

// Answers the next message boxes in turn with `buttons` (texts without
// mnemonics) and keeps their texts; a box still open after 5 s is closed.
inline void answerInTurn(const QStringList& buttons, QStringList* texts) {
    auto* poll = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(poll, &QTimer::timeout, [=, next = 0]() mutable {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->isVisible() && !box->clickedButton() && next < buttons.size()) {
            if (texts) texts->append(box->text());
            for (QAbstractButton* b : box->buttons())
                if (b->text().remove('&') == buttons[next]) {
                    ++next;
                    b->click();
                    break;
                }
        }
        const bool over = clock->elapsed() > 5000;
        if (over)
            if (auto* left = qobject_cast<QDialog*>(QApplication::activeModalWidget())) left->done(0);
        if ((next == buttons.size() && !QApplication::activeModalWidget()) || over) {
            poll->stop();
            poll->deleteLater();
            delete clock;
        }
    });
    poll->start(5);
}
