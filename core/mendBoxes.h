#pragma once
// The boxes that tell what a file's reading mended (defined with the other
// boxes in Fluxa_dialogs.cpp). GUI thread only.

#include <QStringList>

class QWidget;

// The first lines of a list a box names (a store of thousands of processes
// may give as many), joined as items, then how many more there are.
QString boxItems(const QStringList& lines);
// Names of `filename` the reader mended (LoadedList::mendedNames): printed,
// and told in one box; nothing when there are none.
void tellNamesMended(QWidget* parent, const QString& filename, const QStringList& names);
