/*
 * Keeps the windows and half-widths of a disparity step consistent between the form and the
 * record. Typed text goes through parseIW into Vect, and line_edit_IW_set writes Vect back in the
 * order the user types it. The half-width caps derive from Vect, so adjustPROpar has to run after
 * Vect changes for them to match; the constructor hands it, with setPROlayout, to the form's
 * binding.
 */
#include "tabs/process_disp/Process_Tab_Disp.h"

#include "ui_Process_Tab_Disp.h"

#include "core/Fluxa_dialogs.h"
#include "core/PrintQZ.h"
#include "core/Process_limits.h"
#include "core/imageIO.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace {

using ProDisp = PROpar_Disp::F;

QHash<QString, QString> spin_tips() {
    return {{"Nit", "Number of iterations"},
            {"order", "Kernel width for image interpolation"},
            {"SemiWidth_Epipolar", "Semi-width normal to epipolar line"},
            {"Filter_SemiWidth", "Semi-width of filter"},
            {"Threshold", "Threshold for disparity computation"},
            {"Nit_OutDet", "Number of iterations for outlier detection"},
            {"Std_Threshold", "S.t.d. threshold for disparity validation"}};
}

QHash<QString, QString> combo_tips() {
    return {{"ImInt", "Image interpolation"},
            {"par_pol", "Polynomial interpolation"},
            {"par_imshift", "Moving window"},
            {"frames", "Use frame 1/2"}};
}

QHash<QString, QString> line_edit_tips() { return {{"IW", "IW sizes and/or spacings"}}; }

// A cap of a quarter of the smaller window side, as the disparity search needs.
int epipolarCap(const Value& vect) {
    // A list short of four entries gives 0, which adjustPROpar turns into caps of 1 and 0.
    if (vect.size() < 4) return 0;
    // Entries 0 and 2 are the sizes: Vect 32, 16, 48, 16 gives min(32, 48) / 4 = 8. The division
    // drops the remainder, so a side of 30 gives 7.
    return std::min(vect[0].toInt(), vect[2].toInt()) / 4;
}

} // namespace

Process_Tab_Disp::Process_Tab_Disp(QWidget* parent, bool flagInit)
    : gFluxa_Tab(parent, makeTabForm<Ui_ProcessTab_Disp>(), std::make_unique<::PROpar_Disp>()) {
    setTABname(QStringLiteral("Process_Disp"));
    setTipTable(QStringLiteral("spin_tips"), spin_tips());
    setTipTable(QStringLiteral("combo_tips"), combo_tips());
    setTipTable(QStringLiteral("line_edit_tips"), line_edit_tips());
    bindProcessForm([this] { adjustPROpar(); }, [this] { setPROlayout(); });
    if (flagInit) initialize();
}

Process_Tab_Disp::~Process_Tab_Disp() = default;

Ui_ProcessTab_Disp& Process_Tab_Disp::ui() { return form<Ui_ProcessTab_Disp>(); }

void Process_Tab_Disp::initialize() {
    initializeTab(QStringLiteral("PROCESS DISPARITY"));
}

void Process_Tab_Disp::adjustPROpar() {
    ::PROpar_Disp& p = pro();
    const int cap = epipolarCap(p[ProDisp::Vect]);
    // The epipolar half-width cannot go below its spin's minimum of 1.
    const int epiCap = std::max(1, cap);
    // std::clamp needs a low bound no higher than the high one, which epiCap ensures even when the
    // cap is 0.
    p.set(ProDisp::SemiWidth_Epipolar, std::clamp(p.get(ProDisp::SemiWidth_Epipolar), 1, epiCap));
    p.set(ProDisp::Filter_SemiWidth, std::clamp(p.get(ProDisp::Filter_SemiWidth), 0, std::max(0, cap)));
    Ui_ProcessTab_Disp& u = ui();
    u.spin_SemiWidth_Epipolar->setMaximum(epiCap);
    u.spin_Filter_SemiWidth->setMaximum(std::max(0, cap));
}

void Process_Tab_Disp::setPROlayout() { ui().w_Std_Threshold->setVisible(pro().get(ProDisp::Nit_OutDet) > 0); }

std::optional<std::vector<int>> Process_Tab_Disp::parseIW(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    std::vector<int> n;
    // Digits alone are read, so a minus sign is just a separator and "-32" reads as 32.
    for (auto it = digits.globalMatch(text); it.hasNext() && n.size() < 4;) {
        bool ok = false;
        // A number too long for 64 bits clears ok; like one beyond int it becomes 0, which fails
        // the lower bound further down.
        const qlonglong v = it.next().captured().toLongLong(&ok);
        // a number beyond any image is refused rather than wrapped
        n.push_back(ok && v <= std::numeric_limits<int>::max() ? static_cast<int>(v) : 0);
    }
    // This return also keeps back() below from an empty vector. Example: "64, 48, 16" is filled up
    // to 64, 48, 16, 16 and reordered to Vect 64, 16, 48, 16.
    if (n.empty()) return std::nullopt;
    while (n.size() < 4) n.push_back(n.back());
    // text order: height, width, vertical spacing, horizontal spacing
    const std::vector<int> vect{n[0], n[2], n[1], n[3]};
    // The record's own bounds: a size, a spacing, a size, a spacing.
    const auto& bounds = dispWindowLimits().limits;
    for (std::size_t k = 0; k < vect.size(); ++k)
        if (vect[k] < bounds[k % 2].lo || vect[k] > bounds[k % 2].hi) return std::nullopt;
    return vect;
}

// Returns true when the text is refused and false once Vect is stored.
bool Process_Tab_Disp::line_edit_IW_action() {
    const std::optional<std::vector<int>> vect = parseIW(ui().line_edit_IW->text());
    if (!vect) {
        showTip(ui().line_edit_IW, IWRefused);
        line_edit_IW_set(); // the record keeps its windows; the field shows them again
        return true;
    }
    const std::vector<int>& v = *vect;
    pro().set(ProDisp::Vect, Value::listOf({v[0], v[1], v[2], v[3]}));
    return false;
}

void Process_Tab_Disp::line_edit_IW_set() {
    const Value& v = pro()[ProDisp::Vect];
    if (v.size() < 4) return;
    // Entries 1 and 2 change places, the reverse of parseIW, so the shown text parses back to the
    // same Vect.
    ui().line_edit_IW->setText(
        QStringLiteral("%1, %2, %3, %4").arg(v[0].toInt()).arg(v[2].toInt()).arg(v[1].toInt()).arg(v[3].toInt()));
}
