#pragma once
// What the program could not take from its own folders as it started (the
// settings file, the folder of custom types): printed as it is met, and
// told once in the window, where the user looks.

#include <QString>
#include <QStringList>

// Why the folder of custom types (pro_path()) could not be made (a file in
// its place, no room, no right); empty when it was made.
QString proPathProblem();
// Notes a problem of the home for the window to tell.
void noteHomeProblem(const QString& problem);
// The problems noted since the last call, in order; each is given once.
QStringList takeHomeProblems();
