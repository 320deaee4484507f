#pragma once
// The library of custom process types: one Process record per file
// ("<name>.fluxa_pro") in the per-user folder pro_path(), listed in order by
// the list file "pro_list.txt". Used by the Process tab and its custom types
// dialog. A file that cannot be read is reported and skipped, never deleted;
// every file is written whole or not at all.

#include "core/PROpar.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>
#include <memory>

namespace CustomLibrary {

QString custom_list_file();
// The custom type file of a name.
QString typeFile(const QString& name);

// The names of the list file, blank lines skipped, each as written when a
// type file bears it so, else without its surrounding blanks; empty when the
// file is missing. A read failure is printed and the names read so far kept.
QStringList readCustomListFile();
// Writes the list file, one name per line. A failure is printed.
void rewriteCustomList(const QStringList& names);

// Loads the library: the listed names whose files load, in list order, then
// the loadable files that the list does not name, in folder order (each file
// that cannot be read told once); task runs
// once per loaded type. Rewrites the list file with the result and returns it.
using Task = std::function<void(std::unique_ptr<PROpar> record, const QString& name)>;
// Type files whose values beyond a bound an earlier version let the user
// cross were mended as they were read, and written so at once: the file and
// its lines.
using Mended = std::vector<std::pair<QString, QStringList>>;
QStringList setCustomList(const Task& task, Mended* mended = nullptr);

// The record of a custom type file; throws when it holds no Process record.
std::unique_ptr<PROpar> readType(const QString& path, QStringList* mendedValues = nullptr);
// Writes the record as the custom type `name` (top 0, FlagCustom false, name
// set on a copy). Throws when the file cannot be written. Where the folder
// could not be made at the start (proPathProblem) the type is kept for the
// session instead, and setCustomList offers it after the files.
void writeType(const PROpar& record, const QString& name);

// Why `name` cannot be a custom type, empty when it can: a name is kept as
// typed, and can be one when it is not empty nor blanks only, holds no
// control character, slash or backslash, is no "." or "..", fits a file name
// with its extension, and its file exists or an empty probe file of the name
// can be made (and is removed at once) in pro_path().
QString nameProblem(const QString& name);
bool isValidName(const QString& name);
// Longest name in bytes: a file name holds NAME_MAX, the extension included.
qsizetype maxNameBytes();
// The warning for a name that cannot be a custom type, with its problem.
QString refusal(const QString& problem);
// The first free name among base, base_0, base_1, ...; a base that is no
// valid name becomes "imported".
QString freeName(const QString& base);

} // namespace CustomLibrary
