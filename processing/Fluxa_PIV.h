#pragma once
// The engine seen from the run record: a run record becomes a ready engine
// object field by field, an engine object becomes a Process record again,
// and the PIV process configuration file is written from the engine's own
// read-back values.

#include "core/OUTpar.h"
#include "core/PROpar.h"
#include "engine/Fluxa_lib.h"
#include "engine/Stereo.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class dataTreePar;

// The Process and Output records of the run record: fresh records with the
// run record's copies (PRO_dict, OUT_dict) over them; the Output record is
// of the step's process and step types.
PROpar processRecord(const dataTreePar& data);
OUTpar outputRecord(const dataTreePar& data);

// A PIV engine object loaded with the run record's Process and Output copies
// (PRO_dict, OUT_dict). flagSpiv: the planar parameters of a stereo step.
// Throws Fluxa_lib::EngineError for parameters the engine refuses.
std::unique_ptr<Fluxa_lib::PIV> data2PIV(const dataTreePar& data, bool flagSpiv = false);

// A stereo engine object: the planar parameters, the stereo input, the common
// region, both cameras' calibration constants (calList) and the laser plane of
// OUT_dict. Throws the calibration readers' errors, or "error the two
// calibration file are not compatible" when the cameras' model codes or
// constant counts differ.
std::unique_ptr<Fluxa_lib::Stereo> data2StereoPIV(const dataTreePar& data);

// The disparity engine object of a disparity step, its laser plane at 0.
// Throws as data2StereoPIV.
std::unique_ptr<Fluxa_lib::StereoDisp> data2Disp(const dataTreePar& data);

// A new Process record from an engine object whose parameters the engine
// read from a configuration file.
std::unique_ptr<PROpar> PIV2Pro(const Fluxa_lib::PIV& piv);

// The settings of a configuration file, read into piv, that a Process record
// cannot hold and PIV2Pro leaves out: Hart's correction, the additional filter,
// noise removal, intensity capping and the Nogueira test's own thresholds when
// switched on or set. One text per setting, for the import to show; empty when
// everything is carried over.
QStringList cfgSettingsNotCarriedOver(const Fluxa_lib::PIV& piv);

// Per-iteration statistics of one pair as a text table for the step log.
QString printPIVLog(const Fluxa_lib::ProcessingData& PD);

// Every element as one blank and the number in the format "<3d" (integer,
// left-aligned in at least 3 characters) or ".6g" (general notation, at most
// 6 significant digits).
QString foList(const std::vector<double>& li, const QString& formato);

// The 36-line configuration file of the run record's process. Throws on
// engine errors.
QByteArray cfgProcPivText(const dataTreePar& data, bool flagSpiv = false);
// Writes it to nomeFile, atomically. Throws on engine or file errors.
void writeCfgProcPiv(const dataTreePar& data, const QString& nomeFile, bool flagSpiv = false);

// Makes dataTreePar::writeCfgProcPiv use the writer above.
void installCfgWriter();
