#pragma once
// A workspace, project or process file opened from another folder than the
// one it was saved in (its experiment copied, moved or renamed): read again
// with the folders of its steps re-pointed to the new place (PlaceMove), so
// that a copy works on itself and a move goes on where it stopped.

#include "core/Saving_tools.h"

#include <QString>
#include <QStringList>

class QWidget;

// The folder a file was saved in, as its list records it: the workspace's or
// the project's own file (outName); empty when it names none.
QString savedFolderOfWorkspace(const Value& list);
QString savedFolderOfProject(const Value& list);
// A process file records no place of its own: the Output folder its steps
// were set up with, against the folder the file lies in at `openedAt` (a
// step's own process file lies in the results folder under the Output one,
// a saved process file beside the experiment). The folder it lies in now
// is given in `now`; empty when no step was set up.
QString savedFolderOfProcess(const Value& list, const QString& openedAt, QString* now);

// When `filename`, saved in `savedAt`, lies in `openedAt` and the new
// folder holds its experiment, `loaded` is read again with its folders
// re-pointed (the mended names and values as that read gives them) and the
// text to tell is returned; else nothing changes and the text is empty.
QString repointMovedList(LoadedList& loaded, const QString& filename, const QString& savedAt, const QString& openedAt,
                         QStringList* mendedNames, QStringList* mendedValues);

// The move told: printed, and in one "Warning!" box.
void tellMovedList(QWidget* parent, const QString& text);
