/*
 * Maps the type codes of processes and steps to names, captions and file extensions, and describes
 * in two catalogues which steps a process is made of. The name links the tables: nameOf turns a
 * code into its name, and that name is then looked up in outExt::table(). The tables are
 * function-local statics, built on the first call and kept until the program ends, so the
 * references returned stay valid. Processes and steps share numbers, such as 0 for min and 10 for
 * cal, so a code has to be used with the functions of its own kind.
 */
#include "core/procTools.h"

#include <algorithm>

namespace {
QString nameOf(const std::vector<std::pair<QString, TypeCode>>& table, TypeCode code) {
    // Both sides are optionals: an empty one equals just another empty one, so code 0 (min) is not
    // mistaken for null.
    for (const auto& [name, c] : table)
        if (c == code) return name;
    return {};
}
} // namespace

const std::vector<std::pair<QString, TypeCode>>& ProcessTypes::table() {
    static const std::vector<std::pair<QString, TypeCode>> t{
        {QStringLiteral("null"), null}, {QStringLiteral("min"), min},   {QStringLiteral("piv"), piv},
        {QStringLiteral("spiv"), spiv}, {QStringLiteral("tpiv"), tpiv}, {QStringLiteral("cal"), cal}};
    return t;
}

const std::vector<std::pair<QString, TypeCode>>& StepTypes::table() {
    // The names double as keys for stepExt: renaming an entry here without the one in
    // outExt::table() leaves that step with no extension.
    static const std::vector<std::pair<QString, TypeCode>> t{
        {QStringLiteral("null"), null}, {QStringLiteral("min"), min}, {QStringLiteral("piv"), piv},
        {QStringLiteral("spiv"), spiv}, {QStringLiteral("cal"), cal}, {QStringLiteral("disp"), disp}};
    return t;
}

QString processTypeName(TypeCode code) { return nameOf(ProcessTypes::table(), code); }
QString stepTypeName(TypeCode code) { return nameOf(StepTypes::table(), code); }

bool isIn(TypeCode code, const std::vector<int>& codes) {
    // Tests whether there is a value, not whether it is non-zero, so code 0 is searched for like
    // the others; an empty code is in no list and is not dereferenced.
    return code && std::find(codes.begin(), codes.end(), *code) != codes.end();
}

const std::vector<std::pair<TypeCode, QString>>& processNames() {
    static const std::vector<std::pair<TypeCode, QString>> t{
        {ProcessTypes::null, QStringLiteral("-")},   {ProcessTypes::min, QStringLiteral("minimum")},
        {ProcessTypes::piv, QStringLiteral("PIV")},  {ProcessTypes::spiv, QStringLiteral("SPIV")},
        {ProcessTypes::tpiv, QStringLiteral("TPIV")}, {ProcessTypes::cal, QStringLiteral("calibration")}};
    return t;
}

QString process(TypeCode code) {
    for (const auto& [c, name] : processNames())
        if (c == code) return name;
    return {};
}

const QStringList& process_items() {
    static const QStringList items = [] {
        QStringList l;
        // Follows processNames(), so position i of the items is entry i of that table: index 2 is
        // "PIV", whose code is 1.
        for (const auto& e : processNames()) l << e.second;
        return l;
    }();
    return items;
}

const std::vector<std::pair<QString, QString>>& outExt::table() {
    static const std::vector<std::pair<QString, QString>> t{
        {QStringLiteral("cfg"), cfg},   {QStringLiteral("dum"), dum},       {QStringLiteral("wksp"), wksp},
        {QStringLiteral("proj"), proj}, {QStringLiteral("min"), min},       {QStringLiteral("piv"), piv},
        {QStringLiteral("spiv"), spiv}, {QStringLiteral("cal"), cal},       {QStringLiteral("mivra"), mivra},
        {QStringLiteral("disp"), disp}, {QStringLiteral("pro"), pro},       {QStringLiteral("cfg_mivra"), cfg_mivra},
        {QStringLiteral("pla"), pla}};
    return t;
}

QString outExt::byName(const QString& name) {
    for (const auto& [n, ext] : table())
        if (n == name) return ext;
    return {};
}

// Goes from code to name to extension: 2 gives "spiv", then ".fluxa_spiv". An empty code is
// stopped first, and tpiv, which has no entry in outExt::table(), gives an empty string.
QString processExt(TypeCode process) { return process ? outExt::byName(processTypeName(process)) : QString(); }
QString stepExt(TypeCode step) { return step ? outExt::byName(stepTypeName(step)) : QString(); }

namespace {
Value codes(std::initializer_list<int> list) {
    // With no codes this stays a list, just an empty one, as for steps without parents.
    Value::List l;
    for (int c : list) l.emplace_back(c);
    return Value(std::move(l));
}

ValueMap processRow(const char* name, const char* caption, const char* icon, ValueMap children,
                    std::initializer_list<int> mandatory, int type) {
    // class is 0 here and 1 in stepRow, which tells the two kinds of row apart where their codes
    // coincide.
    return ValueMap{{"name", name},         {"caption", caption},         {"class", 0},
                    {"icon", icon},         {"children", std::move(children)}, {"mandatory", codes(mandatory)},
                    {"type", type}};
}

ValueMap stepRow(const char* name, const char* caption, const char* icon, std::initializer_list<int> parents,
                 QStringList tabs, int type) {
    return ValueMap{{"name", name},      {"caption", caption},   {"class", 1},  {"icon", icon},
                    {"parents", codes(parents)}, {"tabs", Value(tabs)}, {"type", type}};
}
} // namespace

const ValueMap& processData() {
    using namespace ProcessTypes;
    // Bare codes are process codes here; step codes are written in full because min, piv, spiv and
    // cal exist in both namespaces. Take piv: its steps are min, off at first, and piv, on at
    // first and mandatory. For spiv, cal is the mandatory one, while disp and spiv merely start
    // active.
    static const ValueMap data{
        {min, processRow("Pre-process",
                         "Pre-process analysis of a set of images aimed at computing historical minimum background",
                         "min_proc.png", ValueMap{{StepTypes::min, true}}, {StepTypes::min}, min)},
        {piv, processRow("PIV process",
                         "Particle Image Velocimetry analysis for computation of the two-dimensional two-component "
                         "velocity field",
                         "piv_proc.png", ValueMap{{StepTypes::min, false}, {StepTypes::piv, true}}, {StepTypes::piv},
                         piv)},
        {cal, processRow("Calibration", "Accurate optical calibration of single and multiple camera bundles",
                         "cal_proc.png", ValueMap{{StepTypes::cal, true}}, {StepTypes::cal}, cal)},
        {spiv, processRow("Stereo-PIV process",
                          "Stereoscopic Particle Image Velocimetry analysis for computation of the two-dimensional "
                          "three-component velocity field",
                          "spiv_proc.png",
                          ValueMap{{StepTypes::cal, true},
                                   {StepTypes::min, false},
                                   {StepTypes::disp, true},
                                   {StepTypes::spiv, true}},
                          {StepTypes::cal}, spiv)},
    };
    return data;
}

const ValueMap& stepData() {
    using namespace StepTypes;
    // Used while the static below is built, on the first call; piv and spiv share it, while min
    // and disp have a process tab of their own.
    const QStringList planarTabs{"Input", "Output", "Process", "Log", "Vis"};
    // Parents are step codes: disp names cal, and spiv names cal and disp. The children of the
    // spiv process in processData() are listed with these parents first, so keep the two in
    // agreement when reordering.
    static const ValueMap data{
        {cal, stepRow("Camera calibration",
                      "Select an appropriate camera model and estimate the parameters of the mapping functions "
                      "based on calibration target images",
                      "cal_step.png", {}, {"Calibration", "Input_Mivra", "Process_Mivra", "Vis_Mivra"}, cal)},
        {min, stepRow("Image pre-processing",
                      "Select a set of particle images and compute the historical minimum background for subsets "
                      "corresponding to the same laser light source",
                      "min_step.png", {}, {"Input", "Output", "Process_Min", "Log", "Vis"}, min)},
        {piv, stepRow("PIV analysis",
                      "Select a set of particle images, craft a custom iterative multi-grid method and compute the "
                      "two-dimensional two-component displacement field",
                      "piv_step.png", {}, planarTabs, piv)},
        {disp, stepRow("Disparity correction",
                       "Select a a set of particle images and compute the laser sheet position and orientation to "
                       "adjust the camera disparities in the stereo-setup",
                       "disp_step.png", {cal}, {"Input", "Output", "Process_Disp", "Log", "Vis"}, disp)},
        {spiv, stepRow("Stereoscopic PIV analysis",
                       "Select a set of particle images, craft a custom iterative multi-grid method and compute the "
                       "two-dimensional three-component displacement field",
                       "piv_step.png", {cal, disp}, planarTabs, spiv)},
    };
    return data;
}
