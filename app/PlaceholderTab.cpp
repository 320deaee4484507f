/*
 * Builds a tab with a title row above a greyed note, and gives it hooks that declare its records
 * ready. The constructor does all the work: it names the tab, lays out the widgets, registers them
 * as form widgets and then sets the two hooks. The hooks work on whichever record the index leads
 * to, and do nothing when there is none.
 */
#include "app/PlaceholderTab.h"

#include "core/Fluxa_pypacks.h"
#include "gui/addwidgets_ps.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

// The record class is moved into the base, so parClass is empty in the body.
PlaceholderTab::PlaceholderTab(QWidget* parent, const QString& TABname, std::unique_ptr<::TABpar> parClass,
                               const QString& title, const QString& icon)
    : gFluxa_Tab(parent, nullptr, std::move(parClass)) {
    setTABname(TABname);
    setObjectName(TABname + QStringLiteral("Tab"));
    setMinimumSize(500, 680);
    setMaximumWidth(1000);

    auto* layout = new QVBoxLayout(this);
    auto* mode = new QWidget(this);
    mode->setObjectName(QStringLiteral("w_Mode"));
    mode->setFixedHeight(40);
    auto* modeLayout = new QHBoxLayout(mode);
    modeLayout->setContentsMargins(0, 0, 0, 10);
    modeLayout->setSpacing(3);
    auto* iconLabel = new MyTabLabel(mode);
    iconLabel->setObjectName(QStringLiteral("icon"));
    iconLabel->setFixedSize(35, 35);
    iconLabel->setPixmap(QPixmap(icons_path() + icon + QStringLiteral(".png")));
    iconLabel->setScaledContents(true);
    auto* name = new MyTabLabel(mode);
    name->setObjectName(QStringLiteral("name_tab"));
    name->setFixedHeight(35);
    name->setText(QLatin1Char(' ') + title);
    QFont f = name->font();
    f.setBold(true);
    f.setPixelSize(26);
    name->setFont(f);
    auto* close = new QToolButton(mode);
    close->setObjectName(QStringLiteral("button_close_tab"));
    close->setFixedSize(18, 18);
    close->setAutoRaise(true);
    close->setText(QStringLiteral("\u2715"));
    close->setToolTip(tr("Close tab"));
    modeLayout->addWidget(iconLabel);
    // The stretch of 1 gives the name all the spare width, which keeps the close button at the
    // right edge.
    modeLayout->addWidget(name, 1);
    modeLayout->addWidget(close, 0, Qt::AlignTop);
    layout->addWidget(mode);

    auto* note = new QLabel(tr("The %1 settings of this step are set up here.").arg(title), this);
    note->setObjectName(QStringLiteral("label_note"));
    note->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    note->setWordWrap(true);
    // Disabled only to draw the text greyed.
    note->setEnabled(false);
    layout->addWidget(note, 1);

    // The casts give the braced list one element type; without them the loop does not compile.
    for (QWidget* w : {static_cast<QWidget*>(mode), static_cast<QWidget*>(iconLabel), static_cast<QWidget*>(name),
                       static_cast<QWidget*>(close), static_cast<QWidget*>(note)})
        addFormWidget(w);

    // Sets OptionDone without looking at the record's contents.
    hooks().checkTABpar = [this](const Value& ind) {
        if (::TABpar* r = TABpar_at(ind)) r->setAttr(QStringLiteral("OptionDone"), 1);
    };
    // An empty message clears a warning left on the record.
    hooks().setTABwarn = [this](const Value& ind) {
        if (::TABpar* r = TABpar_at(ind)) r->setAttr(QStringLiteral("warningMessage"), QString());
    };
}
