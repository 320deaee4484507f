#pragma once
// What a record file may give a record. Every reader of record files
// (workspace, project and process files, custom process types) builds its
// records through the one record reader, which asks these rules: a value the
// program could never have stored (a list where a number belongs, an address
// of a million parts, a splitter beyond any screen, a threshold a processing
// tab does not allow) is refused where it enters, naming the field, before
// the window takes anything from the file.

#include "core/Value.h"

#include <QString>

#include <cstddef>
#include <limits>

class TABpar;

namespace recordChecks {

// Longest list and text of any field: far above any real file (an image
// list of a long time series, the log of a long run).
inline constexpr std::size_t kMaxListLength = std::size_t(1) << 24;
inline constexpr std::size_t kMaxTextBytes = std::size_t(1) << 26;
// Largest size of a pane in pixels: far above any screen.
inline constexpr int kMaxPaneSize = 1 << 16;
// Parts of an item address: project, tree, process, step, version.
inline constexpr std::size_t kAddressParts = 5;
// Steps a step may list as linked to it whatever the file: a process file
// holds only its own process, while its steps' slaves are in others.
inline constexpr std::size_t kMinDependencies = 4096;

// The longest list a file may give `field` of a `parClass` record: an
// address (`ind`, `link`) its parts, `dependencies` one address per item
// record of the file (`itemRecords`, at least kMinDependencies), any other
// field kMaxListLength.
std::size_t maxListLength(const QString& parClass, const QString& field, std::size_t itemRecords);

// Throws std::invalid_argument, naming the field and the record class, when
// `loaded` cannot be field `name` of `r` (a record of the class with its
// defaults): another kind than the class keeps there, a whole number beyond
// the int range, an address of another shape, a pane size no screen has.
void checkField(const TABpar& r, const QString& name, const Value& loaded);

// Throws std::invalid_argument when the record, all fields set, holds a
// value its tab never allows (the Process, pre-processing and disparity
// records and the run record's copies of them).
void checkRecord(const TABpar& r);

} // namespace recordChecks
