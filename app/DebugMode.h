#pragma once
// Debug mode of the main window: the user's key (Shift+Alt+D, with the
// password), the developer's keys, and the Debug menu shown while it is on.

#include <QObject>
#include <QString>

#include <functional>
#include <utility>

class gFluxa;
class QAction;
class QMenu;

class DebugMode : public QObject {
    Q_OBJECT
public:
    explicit DebugMode(gFluxa* gui);

    void userDebugMode();
    void inputDebugMode();
    void setDebugMode(bool Flag);
    void addDebugMenu();
    QMenu* debugMenu() const { return debugMenu_; }
    // The password entry; returns (Ok pressed, text). Replaced in tests.
    std::function<std::pair<bool, QString>()> askPassword;
    // Plain warnings (closing by themselves after ms when not 0); replaced in tests.
    std::function<void(const QString&, int ms)> tell;

private:
    void installDebugKeys();

    gFluxa* gui_;
    QMenu* debugMenu_ = nullptr;
    QAction* debugMenuAction_ = nullptr;
};
