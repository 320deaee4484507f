#include "app/ExplorerSlot.h"

#include "core/Fluxa_pypacks.h"
#include "explorer/ProcessStore.h"

#include <QFrame>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QWidget* treeBox(const QString& caption, QTreeWidget*& tree, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    auto* label = new QLabel(caption, box);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    layout->addWidget(label);
    tree = new QTreeWidget(box);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    layout->addWidget(tree);
    return box;
}

} // namespace

ExplorerPlaceholder::ExplorerPlaceholder(QWidget* parent)
    : QWidget(parent), itemList(newWorkspaceStore(int(tabWidgetNames().size()))) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("Explorer_main_splitter"));
    splitter->setHandleWidth(15);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(treeBox(tr("Projects"), projectTree, splitter));
    splitter->addWidget(treeBox(tr("Processes"), processTree, splitter));
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter);
}

void ExplorerPlaceholder::refreshFromStore() {
    projectTree->clear();
    processTree->clear();
    const Value::List& projects = itemList.list().at(storeLevel::projects).list();
    for (const Value& p : projects)
        if (p.isRecord()) {
            auto* row = new QTreeWidgetItem(projectTree);
            row->setText(0, p.record()["name"].toText());
            row->setIcon(0, QIcon(icons_path() + QStringLiteral("project.png")));
        }
}

// ================================================================ pages

StartingPagePlaceholder::StartingPagePlaceholder(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* container = new QFrame(scroll);
    container->setObjectName(QStringLiteral("container"));
    container->setStyleSheet(QStringLiteral(
        "QFrame#container { border: 1px solid rgba(128, 128, 128, 0.5); border-radius: 15px;"
        " background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 rgba(128, 128, 128, 0),"
        " stop:1 rgba(224, 224, 224, 0.25)); }"
        " QFrame#container * { background: transparent; }"));
    main_layout = new QVBoxLayout(container);
    main_layout->setSpacing(LAYOUT_SPACING);
    main_layout->setContentsMargins(20, 20, 20, 20);
    title = new QLabel(container);
    title->setFixedHeight(NAME_LABEL_HEIGHT);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    main_layout->addWidget(title);
    main_layout->addStretch(1);
    scroll->setWidget(container);
    outer->addWidget(scroll);
}

void StartingPagePlaceholder::setupPage(const QList<Entry>& table) {
    if (table.isEmpty()) return;
    delete main_layout->takeAt(main_layout->count() - 1); // the filler goes back to the end
    items.clear();
    const int bottom = ITEM_HEIGHT - ICON_SIZE;
    for (const Entry& e : table) {
        auto* row = new QWidget(title->parentWidget());
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(LAYOUT_SPACING);
        auto* button = new QPushButton(row);
        button->setObjectName(QStringLiteral("button_") + e.key);
        button->setIcon(QIcon(icons_path() + e.icon));
        button->setIconSize(QSize(ICON_SIZE, ICON_SIZE));
        button->setFixedSize(ICON_SIZE, ICON_SIZE);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: none; }"
                                             " QPushButton:pressed { border: none; background: #dcdcdc; }"));
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, key = e.key] {
            if (const auto it = actions.constFind(key); it != actions.constEnd() && *it) (*it)();
        });
        auto* iconColumn = new QVBoxLayout;
        iconColumn->setContentsMargins(0, 0, 0, bottom);
        iconColumn->addWidget(button);
        rowLayout->addLayout(iconColumn);
        auto* text = new QVBoxLayout;
        text->setSpacing(1);
        text->setContentsMargins(0, 0, 0, 0);
        auto* name = new QLabel(e.name, row);
        name->setObjectName(QStringLiteral("name_label"));
        name->setFixedHeight(NAME_LABEL_HEIGHT);
        QFont nf = name->font();
        nf.setBold(true);
        name->setFont(nf);
        auto* caption = new QTextEdit(row);
        caption->setObjectName(QStringLiteral("caption_text_edit"));
        caption->setReadOnly(true);
        caption->setHtml(e.caption);
        caption->setAlignment(Qt::AlignJustify);
        caption->setFrameShape(QFrame::NoFrame);
        caption->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        caption->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        caption->setFixedHeight(ITEM_HEIGHT - NAME_LABEL_HEIGHT - 1);
        caption->viewport()->setAutoFillBackground(false);
        text->addWidget(name);
        text->addWidget(caption);
        rowLayout->addLayout(text, 1);
        main_layout->addWidget(row);
        items.insert(e.key, row);
    }
    main_layout->addStretch(1);
}

void StartingPagePlaceholder::setFontPixelSize(int size) {
    const int titleSize = std::min(size + 11, 30);
    QFont f = title->font();
    f.setPixelSize(titleSize);
    f.setBold(true);
    title->setFont(f);
    for (QWidget* row : items) {
        if (auto* name = row->findChild<QLabel*>(QStringLiteral("name_label"))) {
            QFont nf = name->font();
            nf.setPixelSize(titleSize - 2);
            nf.setBold(true);
            name->setFont(nf);
        }
        if (auto* caption = row->findChild<QTextEdit*>(QStringLiteral("caption_text_edit"))) {
            QFont cf = caption->font();
            cf.setPixelSize(titleSize - 6);
            caption->setFont(cf);
        }
    }
}
