/*
 * Remembers reported modules in a function-local set; the delayed box holds its parent through a
 * QPointer, since that widget may be deleted first.
 */
#include "gui/ModuleWarning.h"

#include "core/Fluxa_dialogs.h"

#include <QApplication>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

bool warnModuleUnavailable(QWidget* parent, const QString& module, const QString& message) {
    static QSet<QString> warned;
    if (warned.contains(module)) return false;
    warned.insert(module);
    QTimer::singleShot(0, qApp, [owner = QPointer<QWidget>(parent), message] { warningDialog(owner, message); });
    return true;
}
