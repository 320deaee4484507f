#pragma once
// The workspace and project files as read back: whether a loaded list can be
// taken into a store of the window's levels, and the name it carries. The
// store's layout is described in explorer/ProcessStore.h.

#include "core/Value.h"

#include <QString>
#include <QStringList>

#include <cstddef>

class ReadRecords;

// Why a list read from a workspace file cannot be the workspace: the
// workspace record, the project selection and a store of `levels` levels
// with one entry per project on each and a project record on the first;
// every record of a level of its level's class (an item record for rows
// and steps, the tab's record in each history). Empty when it can.
QString workspaceFileProblem(const Value& list, std::size_t levels);
// The same for a project file: one one-element list per store level, the
// project record first and the pair [process list, bin] second, every
// record of its level's class.
QString projectFileProblem(const Value& list, std::size_t levels);

// The project file of project `project` of the store: each level's entry
// of the project, as a one-element list.
Value projectFileList(const Value& store, int project);

// Why what a window holding `list` would write could not be read again:
// the list written and read in memory (rereadList), then checked as a
// workspace file (workspace: the workspace record, the selection and the
// store of `levels` levels) or a project file. Empty when it opens again,
// so that no file is taken that the next start would refuse. With `read`,
// the records of the file the list was read from: those the window left as
// they were read are taken as read (rereadRefusal).
QString workspaceRereadProblem(const Value& list, std::size_t levels, const ReadRecords* read = nullptr);
QString projectRereadProblem(const Value& store, int project);

// Mends in place the links of project `project` of the store (see
// explorer/ProcessStore.h) that no window makes, which an earlier version
// wrote: a link to itself, to no step of the same type in another process
// of the list, or whose links come back to the step (a loop through it; a
// step leading into a loop of others keeps its link) is dropped, the step
// kept, one link of each loop; a step in the bin is unlinked; each master
// lists the steps linked to it once each (entries naming one step merged,
// the newest version kept; stale entries dropped). One line per mend, to
// tell the user; a process is named with its row number when another row
// bears its name.
QStringList mendLinks(Value& store, int project);

// Where the project file `file` is saved once its workspace, saved as
// `savedAt`, was opened as `openedAt`, a copy of its folder: a file that lay
// beside `savedAt` lies beside `openedAt` under its own name, so that a copy
// never saves into the folder it came from; any other file stays where it is.
QString besideOpenedWorkspace(const QString& file, const QString& savedAt, const QString& openedAt);

// The name of the file's workspace or project record, or empty.
QString workspaceFileName(const Value& list);
QString projectFileName(const Value& list);
