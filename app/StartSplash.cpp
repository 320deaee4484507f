#include "app/StartSplash.h"

#include "app/Fluxa_start.h"
#include "core/Fluxa_dialogs.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QLabel>

StartSplash::StartSplash() : splash_(showSplash()) {}

StartSplash::~StartSplash() {
    // A start that ends before the splash lands leaves nothing on screen.
    close();
}

void StartSplash::giveWayToBoxes() {
    setBeforeBoxShown([this] { close(); });
}

void StartSplash::stayOnTopOf(QWidget* logo) {
    logo_ = logo;
    if (!splash_) return;
    splash_->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    splash_->show();
    // What waits may show a box, which closes the splash.
    QApplication::processEvents();
    if (splash_ && logo_) logo_->hide();
}

void StartSplash::land() {
    QAbstractAnimation* flight = splash_ && logo_ ? splashAnimation(splash_, logo_) : nullptr;
    if (flight)
        QObject::connect(flight, &QAbstractAnimation::finished, splash_, [this] { close(); });
    else
        close();
}

void StartSplash::close() {
    setBeforeBoxShown({});
    if (logo_) logo_->show();
    if (QLabel* splash = splash_) {
        splash_ = nullptr;
        splash->hide();
        splash->close();
    }
}
