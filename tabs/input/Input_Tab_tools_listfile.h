#pragma once
// Image list files: UTF-8 text, one line per pair; per camera the frame-1
// and frame-2 names joined by ", ", the cameras joined by "; "; names
// relative to the input folder; no header.

#include "core/Value.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The text of a list file for lists [camera][frame][pair].
QByteArray imageListText(const Value& imList);

// Names that a list file cannot carry and give back: those holding a
// separator ("," or ";") or a line break.
QStringList unwritableNames(const Value& imList);

struct ImageListParse {
    Value imList; // [camera][frame][pair]; empty when the text gives none
    Value imEx;
    QString error; // the reason of a format error, empty otherwise
};

// Reads the text of a list file for `ncam` cameras; existence is tested in
// `folder`. The first faulty line stops the reading and nothing is taken,
// and so does a file of more pairs than a run holds.
ImageListParse parseImageList(const QByteArray& text, int ncam, const QString& folder);
