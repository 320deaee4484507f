#pragma once
// The steps a run started for the first time since the last workspace was
// last written, each with its run's identity and process file, one line per
// step in a small file beside the last workspace. A crash after such a
// step's store, before the next write of the last workspace, leaves the
// step not run there: only this file tells that its process file holds a
// store of this workspace's step. Written only by the window that keeps the
// last workspace; emptied by each write of it.

#include "core/Value.h"

#include <QList>
#include <QString>

struct StartedRun {
    Value ind;           // the step's address in the workspace
    QString run;         // its run's identity (name_proc)
    QString processFile; // where its store goes
};

namespace startedRuns {

QString fileName();
// Appends `started`; a failure is printed, never thrown.
void note(const StartedRun& started);
// What the file holds; nothing when it is missing, no regular file, too
// large or unreadable. Lines that do not read are passed over.
QList<StartedRun> read();
void forget();
// The run started for the step at `ind`, if any.
const StartedRun* find(const QList<StartedRun>& runs, const Value& ind);

} // namespace startedRuns
