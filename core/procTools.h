#pragma once
// Type codes of processes and steps, file extensions, per-pair status bits
// and the catalogue of process and step types.

#include "core/Value.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

using TypeCode = std::optional<int>;

namespace ProcessTypes {
inline constexpr TypeCode null = std::nullopt;
inline constexpr int min = 0;
inline constexpr int piv = 1;
inline constexpr int spiv = 2;
inline constexpr int tpiv = 3;
inline constexpr int cal = 10;
// Process types whose steps use one camera and are never calibrated.
inline const std::vector<int> singleCamera{piv};
// Process types whose number of cameras the user chooses.
inline const std::vector<int> threeCameras{min, tpiv};
// Names and codes in table order.
const std::vector<std::pair<QString, TypeCode>>& table();
} // namespace ProcessTypes

namespace StepTypes {
inline constexpr TypeCode null = std::nullopt;
inline constexpr int min = 0;
inline constexpr int piv = 1;
inline constexpr int spiv = 2;
inline constexpr int cal = 10;
inline constexpr int disp = 11;
const std::vector<std::pair<QString, TypeCode>>& table();
} // namespace StepTypes

// Name of a code: the first name in table order whose value equals it
// ("null" for no value, empty when unknown).
QString processTypeName(TypeCode code);
QString stepTypeName(TypeCode code);
bool isIn(TypeCode code, const std::vector<int>& codes);

// Display names of process types, in the order of the process combos.
const std::vector<std::pair<TypeCode, QString>>& processNames();
QString process(TypeCode code); // "-", "minimum", "PIV", ...
const QStringList& process_items();

// File extensions.
namespace outExt {
inline const QString cfg = QStringLiteral(".fluxa_cfg");
inline const QString dum = QStringLiteral(".fluxa_dum");
inline const QString wksp = QStringLiteral(".fluxa_wksp");
inline const QString proj = QStringLiteral(".fluxa_proj");
inline const QString min = QStringLiteral(".fluxa_min");
inline const QString piv = QStringLiteral(".fluxa_piv");
inline const QString spiv = QStringLiteral(".fluxa_spiv");
inline const QString cal = QStringLiteral(".fluxa_cal");
inline const QString mivra = QStringLiteral(".mivra");
inline const QString disp = QStringLiteral(".fluxa_disp");
inline const QString pro = QStringLiteral(".fluxa_pro");
inline const QString cfg_mivra = QStringLiteral(".mivra_cfg");
inline const QString pla = QStringLiteral(".fluxa_pla");
// (name, extension) in table order.
const std::vector<std::pair<QString, QString>>& table();
// Extension of the entry with this name; empty when there is none.
QString byName(const QString& name);
} // namespace outExt

// Extension of a process or step type: the outExt entry named after the code.
QString processExt(TypeCode process);
QString stepExt(TypeCode step);

// Per-pair status bits; [0] frame a or the pair, [1] frame b.
inline constexpr int FLAG_READ_ERR[2] = {1, 256};
inline constexpr int FLAG_READ[2] = {2, 512};
inline constexpr int FLAG_PROC[2] = {4, 1024};
inline constexpr int FLAG_FINALIZED[2] = {8, 2048};
inline constexpr int FLAG_CALLBACK_INTERNAL = 65536;
inline constexpr int FLAG_GENERIC_ERROR = 131072;
// A finalised pair whose result file was not on disk at its step's end: its
// field is in the step's sums, so a later run only writes its file again.
inline constexpr int FLAG_FILE_MISSING = 262144;
inline constexpr int FLAG_PROC_AB = FLAG_PROC[0] | FLAG_PROC[1];
inline constexpr int FLAG_FINALIZED_AB = FLAG_FINALIZED[0] | FLAG_FINALIZED[1];
inline constexpr int FLAG_PROC_OR_ERR[2] = {FLAG_PROC[0] | FLAG_READ_ERR[0], FLAG_PROC[1] | FLAG_READ_ERR[1]};
inline constexpr int FLAG_FINALIZED_OR_ERR[2] = {FLAG_FINALIZED[0] | FLAG_READ_ERR[0],
                                                 FLAG_FINALIZED[1] | FLAG_READ_ERR[1]};

// Run state of a step, the stored value of its field flagRun.
namespace RunState {
inline constexpr int queued = -10;
inline constexpr int running = -2;
// Set up, paused, stopped or ended without a counted result for every pair
// (also given to earlier steps never run when a later step starts).
inline constexpr int stopped = -1;
inline constexpr int notRun = 0;
inline constexpr int counted = 1;   // every pair counted, some not finalised
inline constexpr int finalized = 2; // every pair finalised
} // namespace RunState

// State of the run control (the main window's run queue).
enum class RunControl { idle = 0, running = 1, pausing = 2 };

// Catalogue of process types: code -> row {name, caption, class, icon,
// children (step code -> initial active flag, in step order), mandatory,
// type}; iteration order is the order of the process-type buttons.
const ValueMap& processData();
// Catalogue of step types: code -> row {name, caption, class, icon,
// parents, tabs, type}; iteration order is the order of the step buttons.
const ValueMap& stepData();
