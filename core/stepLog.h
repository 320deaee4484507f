#pragma once
// Log lookup: the run identity written into a step log file, and whether the
// result files on disk belong to the step's own run.

#include "core/Value.h"

#include <QString>

#include <optional>

class TABpar;
class ExplorerItems;
class dataTreePar;

// The first line among the first 50 of a log file that begins with
// "Fluxa-v", without surrounding white space; nothing when there is none.
// A missing file prints "File not found: {file}" on the Error channel and
// gives nothing; any other read failure throws std::runtime_error.
std::optional<QString> findIDFromLog(const QString& file_path);

// Whether the step log file of the run record names its run's identity:
// the result files at its root are that run's. False when the file is
// missing.
bool logNamesItsRun(const dataTreePar& data);

// Whether the step log file of the item at `ind` (default: par's own `ind`)
// names the identity of the item's run record. False when the log file is
// missing or the explorer has no item there.
bool resultCheck(const ExplorerItems& explorer, const TABpar& par, const std::optional<Value>& ind = std::nullopt);
