#pragma once
// A list file (workspace, project, process) read from another folder than
// the one it was saved in: its experiment was copied, moved or renamed. The
// folders its steps name under the saved folder are taken at the same place
// under the new one when the new one holds the experiment.

#include "core/Value.h"

#include <QString>
#include <QStringList>

class PlaceMove {
public:
    // `savedAt`: the folder the file was saved in, as the file records it;
    // `openedAt`: the folder it lies in now.
    PlaceMove(const QString& savedAt, const QString& openedAt);

    // Looks at the paths `list` names (those of the workspace and project
    // files themselves aside, which their own Save re-points): the move holds
    // when some lie under the saved folder and the new folder holds each one
    // the saved folder still holds (a workspace file copied alone keeps its
    // folders; a moved folder is gone from the saved place).
    bool decide(const Value& list);
    bool holds() const { return holds_; }
    const QString& savedAt() const { return from_; }
    const QString& openedAt() const { return to_; }

    // `text` re-pointed under the new folder when it names the saved folder
    // or a place under it and the move holds; else as it is.
    QString repointed(const QString& text) const;
    // The folders `list` names that lie outside the new folder, each once.
    QStringList foldersOutside(const Value& list) const;
    // The lines that tell the move of `file`: the two folders, and the
    // folders outside (foldersOutside of the list as re-pointed).
    QString toldText(const QString& file, const Value& repointedList) const;

private:
    bool under(const QString& path) const;
    QString from_, to_;
    bool holds_ = false;
};
