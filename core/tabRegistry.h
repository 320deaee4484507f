#pragma once
// The tabs of a step, each with the class of its record, in one order: the
// store keeps tab k's versions on its level 2 + k and the main window shows
// its tabs in this order, the tab area last.

#include "core/TabTools.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <span>

struct TabKind {
    QString name;
    // The class of its records, known without making one.
    QString parClass;
    // A default record of the tab for a step of the given types.
    std::unique_ptr<TABpar> (*newRecord)(const Value& Process, const Value& Step);
};

std::span<const TabKind> tabRegistry();
// The names of tabRegistry(), in its order.
const QStringList& tabRegistryNames();
