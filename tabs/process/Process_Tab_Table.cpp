// Process tab: the iteration table, the stability verdict of each row from
// the engine's modulation-transfer model, adding and deleting levels, and the
// MTF figure of the finest level.

#include "tabs/process/Process_Tab.h"

#include "ui_Process_Tab.h"

#include "core/Fluxa_dialogs.h"
#include "core/PrintQZ.h"
#include "engine/mtfPIV.h"
#include "tabs/process/Process_Tab_tools.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QHeaderView>
#include <QMenu>
#include <QToolTip>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <cmath>
#include <limits>
#include <utility>

using namespace ProcessTools;

namespace {

using Pro = PROpar::F;

using ProcessTools::toInt;

// Rebuilds the iteration table from the record's window lists and per-row lists, and judges the
// stability of each row on the way. For every row the table asks for a verdict, which comes from a
// cached engine model per direction; the finest level's model also fills MTF, which the figure
// window later draws. The add and delete handlers change the record alone, keeping Vect, the
// per-row lists, Nit and the selected row in step, and the table shows the result when it is next
// set. The helper here reads a per-row list and yields 0 when the list is missing or too short.
int entry(const Value& list, int k) {
    return list.isList() && k >= 0 && std::size_t(k) < list.size() ? toInt(list[std::size_t(k)]) : 0;
}

QTableWidgetItem* cell(const QString& text, const QString& tip) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(Qt::AlignCenter);
    item->setToolTip(tip);
    item->setStatusTip(tip);
    return item;
}

// Shown width of a velocity half-width on a window of largest side `size`.
int shownWidth(int h, int size) {
    // Zero stands for the full window. Otherwise the width takes the parity of the window: h = 8
    // shows 16 on a window of 32 and 17 on one of 33.
    return h != 0 ? 2 * h + size % 2 : size;
}

} // namespace

// ================================================================ model

std::shared_ptr<const Process_Tab::StabilityModel> Process_Tab::stabilityModel(const StabilityKey& key) {
    if (const auto found = modelCache_.find(key); found != modelCache_.end()) return found->second;
    std::shared_ptr<const StabilityModel> model;
    // A model found in the older generation is not computed again; it is entered in the newer one
    // below, so it survives the next turnover.
    if (const auto older = olderModels_.find(key); older != olderModels_.end()) {
        model = older->second;
    } else {
        auto computed = std::make_shared<StabilityModel>();
        try {
            // The verdict needs the infinite sum only; the finest row's
            // figure adds its own count of iterations.
            const double inf = std::numeric_limits<double>::infinity();
            // The infinite sum comes last. A key with 5 iterations asks for {5, infinite}, which
            // gives the two curves the figure needs in that order; a negative count asks for the
            // infinite sum alone.
            const std::vector<double> Niter =
                key.NIterazioni < 0 ? std::vector<double>{inf} : std::vector<double>{double(key.NIterazioni), inf};
            const Fluxa_lib::MtfResult r = Fluxa_lib::mtfPIV1(key.size, key.corr, key.halfWidth, key.vel,
                                                              key.spacing, key.IntVel, 0.5, 1.5 * key.size, 1000, Niter);
            // One NaN or infinite sample in the curves or wavelengths makes the verdict undefined,
            // whatever the engine's unstable flag says.
            bool finite = true;
            for (const auto& c : r.MTF)
                for (double v : c) finite = finite && std::isfinite(v);
            for (double v : r.lam) finite = finite && std::isfinite(v);
            computed->verdict = !finite ? Verdict::undefined : r.flagUnstable ? Verdict::unstable : Verdict::stable;
            // Curves are kept just for keys with a real iteration count, those of the finest
            // level. The other rows need the verdict alone, which keeps their cache entries small.
            if (key.NIterazioni >= 0) {
                computed->lam = r.lam;
                computed->curves = r.MTF;
            }
        } catch (const std::exception& e) {
            // The failure is cached like any other result, so refilling the table does not repeat
            // the computation or the message while the key stays in either generation.
            computed->verdict = Verdict::undefined;
            pri.Callback.red(QStringLiteral("Stability model: %1").arg(QString::fromUtf8(e.what())));
        }
        model = std::move(computed);
    }
    // Room for the tables of several records at the bound of rows.
    constexpr std::size_t kGeneration = 8 * 2 * (kMaxWindowRows + 1);
    // A generation holds eight tables of two directions, with one row above the bound for the
    // adaptive step. When it is full it becomes the older one, what was there is dropped, and the
    // exchange leaves the newer map empty for the insertion below. Models still held elsewhere
    // live on through their shared pointers.
    if (modelCache_.size() >= kGeneration) olderModels_ = std::exchange(modelCache_, {});
    modelCache_.emplace(key, model);
    return model;
}

// Judges both directions of row k and returns the worse verdict as cell text and tip. For the
// finest level it also fills MTF as a side effect, so the caller must have cleared MTF beforehand.
// The window lists must not be empty, since the level index would then be -1 and at() would throw;
// table_iter_set() returns before that can happen.
std::pair<QString, QString> Process_Tab::calcStability(int k, const QString& VelWin, const QString& CorrWin) {
    const ::PROpar& r = pro();
    const auto V = vectLists(r[Pro::Vect]);
    const int Nit = int(V[0].size());
    // The adaptive row has no window of its own and takes the finest level's: with three levels,
    // row 3 reads index 2.
    const int kVect = std::min(k, Nit - 1);
    Verdict verdict = Verdict::stable;
    for (int j = 0; j < 2; ++j) {
        // Lists 0 and 1 hold size and spacing of the first direction, lists 2 and 3 those of the
        // second.
        const int size = V[2 * j].at(std::size_t(kVect));
        const int spacing = V[2 * j + 1].at(std::size_t(kVect));
        // The finest level's plot: N + 1 iterations as its legend says; the
        // other rows show a verdict, which no count of iterations changes.
        const bool finest = k == Nit - 1;
        const int N = toInt(r[Pro::NIterazioni]) + 1;
        // Rows other than the finest carry -1 as their count, so a change of the final iterations
        // finds their models in the cache and costs a new computation for the finest level alone.
        const StabilityKey key{size,
                               entry(r[Pro::vFlagWindowing], k),
                               entry(r[Pro::vSemiDimCalcVel], k),
                               entry(r[Pro::vFlagCalcVel], k),
                               spacing,
                               toInt(r[Pro::IntVel]),
                               finest ? N : -1};
        const auto model = stabilityModel(key);
        // Undefined outranks unstable, which outranks stable. The second test asks for a verdict
        // that is still stable, so an undefined first direction is not softened by an unstable
        // second one.
        if (model->verdict == Verdict::undefined) verdict = Verdict::undefined;
        else if (model->verdict == Verdict::unstable && verdict == Verdict::stable) verdict = Verdict::unstable;
        // The figure shows the direction with the larger window. The first direction fills it, and
        // the second replaces it only if strictly larger: 32 x 64 plots the 64 side, 32 x 32 keeps
        // the first.
        if (finest && (j == 0 || V[2].at(std::size_t(kVect)) > V[0].at(std::size_t(kVect)))) {
            const auto [xres, pixAR] = outputResolution ? outputResolution() : std::pair<double, double>{1.0, 1.0};
            MTF.lam = model->lam;
            MTF.curves = model->curves;
            MTF.title = QStringLiteral("IW size-spacing: %1-%2.   Vel.-correl. windowing: %3-%4.")
                            .arg(size)
                            .arg(spacing)
                            .arg(VelWin, CorrWin);
            // Pixels per millimetre along the plotted direction: the width
            // (x) is xres, the height (y) xres times the aspect ratio.
            MTF.resolution = j == 0 ? xres * pixAR : xres;
            MTF.iterations = N;
            MTF.valid = model->verdict != Verdict::undefined;
        }
    }
    switch (verdict) {
    case Verdict::stable:
        return {QStringLiteral("stable"), QStringLiteral("Stable process through an infinite number of iterations")};
    case Verdict::unstable:
        return {QStringLiteral("⚠ unstable"),
                QStringLiteral("Unstable process through an infinite number of iterations")};
    default:
        return {QStringLiteral("⚠ undefined"),
                QStringLiteral("The stability of these windows cannot be computed: the window is too short for "
                               "its weighting")};
    }
}

// ================================================================ table

void Process_Tab::table_iter_set() {
    Ui_ProcessTab& u = ui();
    myQTableWidget* t = u.table_iter;
    const ::PROpar& r = pro();
    const auto V = vectLists(r[Pro::Vect]);
    const int Nit = int(V[0].size());
    // The rows follow the per-row lists, not Nit, because the adaptive step adds a row after the
    // finest level: three levels then give four rows.
    const int nWind = int(r[Pro::vFlagCalcVel].size());
    const int NIt = toInt(r[Pro::NIterazioni]);
    // Cleared before the early return so that an empty record leaves no figure of earlier windows,
    // and before the loop because calcStability() fills it there.
    MTF = {};
    if (Nit == 0) return;
    t->setRowCount(nWind);
    t->RowInfo = QStringList(nWind, QString());
    for (int k = 0; k < nWind; ++k) {
        const int kVect = std::min(k, Nit - 1);
        const auto at = std::size_t(kVect);
        const QString IWSize = QStringLiteral("%1 x %2").arg(V[0][at]).arg(V[2][at]);
        const QString IWSpac = QStringLiteral("%1 x %2").arg(V[1][at]).arg(V[3][at]);
        const int IWSize_max = std::max(V[0][at], V[2][at]);
        // Levels are numbered so that the finest is 0: with three levels the rows read -2, -1 and
        // 0. If two final iterations follow, the finest row reads 0:2 instead.
        const int it = k - Nit + 1;

        QString itText, itTip;
        if (k == Nit - 1 && NIt != 0) {
            itText = QStringLiteral("%1:%2").arg(it).arg(NIt);
            itTip = QStringLiteral("iterations from %1 to %2").arg(it).arg(NIt);
        } else if (k == Nit) {
            // The adaptive iterations continue after the final ones: with NIterazioni 2 and
            // NItAdaptative 3 the row reads 3:5.
            const int last = NIt + toInt(r[Pro::NItAdaptative]);
            itText = QStringLiteral("%1:%2").arg(NIt + 1).arg(last);
            itTip = QStringLiteral("iterations from %1 to %2").arg(NIt + 1).arg(last);
        } else {
            itText = QString::number(it);
            itTip = QStringLiteral("iteration %1").arg(it);
        }
        t->setItem(k, 0, cell(itText, itTip));
        t->RowInfo[k] = itText + QStringLiteral("   Window size: ") + IWSize + QStringLiteral(",   grid distance: ") +
                        IWSpac + (k == Nit ? QStringLiteral(" (adaptative)") : QString());

        const auto [corrAcr, corrText] = windowAcrOptionText(entry(r[Pro::vFlagWindowing], k));
        const QString CorrWin = corrAcr + QString::number(IWSize_max);
        t->setItem(k, 1, cell(CorrWin, corrText + QStringLiteral(" window")));

        const auto [velAcr, velText] = windowAcrOptionText(entry(r[Pro::vFlagCalcVel], k));
        QString VelWin;
        if (k == Nit) {
            // The adaptive row shows a span from the finest level's half-width to its own.
            // Half-widths 16 and 8 on a window of 32 give 32-16 after the acronym, while the tip
            // keeps the raw 16-8. The index k - 1 is valid because Nit is at least 1 here.
            const int h0 = entry(r[Pro::vSemiDimCalcVel], k - 1), h1 = entry(r[Pro::vSemiDimCalcVel], k);
            VelWin = velAcr + QString::number(shownWidth(h0, IWSize_max)) + QLatin1Char('-') +
                     QString::number(shownWidth(h1, IWSize_max));
            t->setItem(k, 2, cell(VelWin, QStringLiteral("%1 window; half-width = %2-%3").arg(velText).arg(h0).arg(h1)));
        } else {
            const int width = shownWidth(entry(r[Pro::vSemiDimCalcVel], k), IWSize_max);
            VelWin = velAcr + QString::number(width);
            t->setItem(k, 2, cell(VelWin, QStringLiteral("%1 window; size = %2").arg(velText).arg(width)));
        }

        // The sign selects the unit: -4 is shown as 1/4 of the window, 4 as four pixels.
        const int m = entry(r[Pro::vMaxDisp], k);
        if (m < 0)
            t->setItem(k, 3, cell(QStringLiteral("1/%1 IW").arg(-m),
                                  QStringLiteral("Maximum allowed displacement = 1/%1 of the interrogation window size")
                                      .arg(-m)));
        else
            t->setItem(k, 3, cell(QStringLiteral("%1 pix").arg(m),
                                  QStringLiteral("Maximum allowed displacement = %1 pixels").arg(m)));

        const bool dc = entry(r[Pro::vDC], k) != 0;
        t->setItem(k, 4, cell(dc ? QStringLiteral("✅") : QStringLiteral("❌"),
                              QStringLiteral("Direct correlations: ") +
                                  (dc ? QStringLiteral("activated") : QStringLiteral("disactivated"))));

        auto [info, infoTip] = calcStability(k, VelWin, CorrWin);
        // The star marks the finest level, the row whose model the MTF figure draws.
        if (k == Nit - 1) info += QStringLiteral("⭐");
        t->setItem(k, 5, cell(info, infoTip));
    }
    // The stored selection can lie outside the table: deleting the first row stores -1, which
    // selects row 0 here.
    const int row = std::clamp(toInt(r[Pro::row]), 0, nWind - 1);
    const int col = std::clamp(toInt(r[Pro::col]), 0, 5);
    t->setCurrentCell(row, col);
    t->resizeInfoLabel();
}

void Process_Tab::table_iter_action() {
    myQTableWidget* t = ui().table_iter;
    // With no current cell Qt reports row -1; the stored selection is then left as it was.
    if (t->currentRow() < 0) return;
    pro().set(Pro::row, t->currentRow());
    pro().set(Pro::col, std::max(0, t->currentColumn()));
}

void Process_Tab::button_add_action() {
    ::PROpar& r = pro();
    const int k = toInt(r[Pro::row]);
    auto V = vectLists(r[Pro::Vect]);
    // The adaptive row lies at index Nit, past the window lists, so it cannot be duplicated.
    if (k < 0 || k >= int(V[0].size())) return;
    if (int(V[0].size()) >= kMaxWindowRows) {
        showTip(this, kTooManyRows);
        return;
    }
    // The new level starts as a copy of the selected one: sizes 64, 32 with row 1 selected become
    // 64, 32, 32. The selection then moves to the lower copy.
    for (auto& l : V) l.insert(l.begin() + k, l[std::size_t(k)]);
    r.set(Pro::Vect, vectValue(V));
    for (const auto& rowList : kRowLists) {
        auto& list = r[rowList.list].list();
        // The per-row lists get the same insertion as Vect, so that entry k still describes level
        // k and an adaptive entry at the end moves down with its row. A list too short to have row
        // k is left alone.
        if (std::size_t(k) < list.size()) list.insert(list.begin() + k, list[std::size_t(k)]);
    }
    r.set(Pro::Nit, toInt(r[Pro::Nit]) + 1);
    r.set(Pro::row, k + 1);
}

void Process_Tab::button_delete_action() {
    ::PROpar& r = pro();
    const int k = toInt(r[Pro::row]);
    const int Nit = toInt(r[Pro::Nit]);
    // Deleting the adaptive row means switching the adaptive step off; the levels and Nit stay
    // untouched.
    if (k == Nit && toInt(r[Pro::FlagAdaptative])) {
        r.set(Pro::FlagAdaptative, 0);
        return;
    }
    // The last remaining level cannot be deleted, so the window lists are not emptied from here.
    if (k < 0 || k >= Nit || Nit <= 1) return;
    auto V = vectLists(r[Pro::Vect]);
    for (auto& l : V)
        if (std::size_t(k) < l.size()) l.erase(l.begin() + k);
    r.set(Pro::Vect, vectValue(V));
    for (const auto& rowList : kRowLists) {
        auto& list = r[rowList.list].list();
        if (std::size_t(k) < list.size()) list.erase(list.begin() + k);
    }
    r.set(Pro::Nit, Nit - 1);
    // Selects the row above the deleted one. For row 0 this stores -1, which table_iter_set()
    // brings back to 0.
    r.set(Pro::row, k - 1);
}

void Process_Tab::tableContextMenuEvent(const QPoint& globalPos) {
    myQTableWidget* t = ui().table_iter;
    QTableWidgetItem* current = t->currentItem();
    if (!current) return;
    QMenu menu(t);
    for (QToolButton* b : {ui().button_add, ui().button_delete}) {
        // The menu follows the state of the buttons: one that is hidden or disabled gets no entry.
        if (b->isHidden() || !b->isEnabled()) continue;
        // The entry's text is the button's tip up to the first full stop, so a tip must open with
        // a short sentence that can stand alone.
        const QString text = b->toolTip().section(QLatin1Char('.'), 0, 0);
        const QString name = b->objectName();
        // The callback is looked up by the button's object name when the entry is chosen, instead
        // of calling the handler directly; a name without a callback does nothing.
        menu.addAction(b->icon(), text, this, [this, name] {
            if (const auto callback = callbackOf(name)) callback();
        });
    }
    if (!menu.actions().isEmpty()) {
        menu.exec(globalPos);
        return;
    }
    // The cell's own tips are taken off while the message is put up and are restored straight
    // after, so the item ends unchanged.
    const QString tip = current->toolTip();
    current->setToolTip(QString());
    current->setStatusTip(QString());
    QToolTip::showText(globalPos, QStringLiteral("No context menu available! Please, pause processing."), t, {}, 3000);
    current->setToolTip(tip);
    current->setStatusTip(tip);
}

// ================================================================ MTF figure

bool Process_Tab::button_mtf_action() {
    // A model that failed in the engine has no wavelengths or curves. This test is also the
    // precondition of drawMtf(), which reads curves 0 and 1 without checking.
    if (MTF.lam.empty() || MTF.curves.size() < 2) {
        warningDialog(this, QStringLiteral("The modulation transfer function of these windows cannot be computed."));
        return true;
    }
    auto* window = new QDialog(this);
    // The dialog deletes itself on closing, and its plot and button go with it as children.
    // mtfWindow is a QPointer, so it turns null by itself at that moment.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Application-modal: the rest of the window waits for it, and nothing is
    // left disabled if the window goes away unseen.
    window->setWindowModality(Qt::ApplicationModal);
    window->setWindowTitle(QStringLiteral("Modulation Transfer Function"));
    window->setWindowIcon(windowIcon());
    auto* layout = new QVBoxLayout(window);
    auto* plot = new QCustomPlot(window);
    plot->setObjectName(QStringLiteral("mtfPlot"));
    layout->addWidget(plot, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* save = new QPushButton(QStringLiteral("Save figure"), window);
    save->setToolTip(QStringLiteral("Save the figure as a PNG file"));
    buttons->addWidget(save);
    layout->addLayout(buttons);
    // The dialog is the connection's context, so the captured pointers are not used after it is
    // gone.
    connect(save, &QPushButton::clicked, window, [window, plot] {
        QString name = QFileDialog::getSaveFileName(window, QStringLiteral("Save figure"), QString(),
                                                    QStringLiteral("*.png"), nullptr, optionNativeDialog());
        if (name.isEmpty()) return;
        // The ending is compared without regard to case: "fig" becomes "fig.png", while "fig.PNG"
        // stays as typed.
        if (!name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) name += QStringLiteral(".png");
        if (!plot->savePng(name)) warningDialog(window, QStringLiteral("The figure could not be written to %1.").arg(name));
    });
    drawMtf(plot);
    window->resize(800, 560);
    window->show();
    mtfWindow = window;
    return true;
}

void Process_Tab::drawMtf(QCustomPlot* plot) const {
    plot->clearGraphs();
    QVector<double> x(MTF.lam.begin(), MTF.lam.end());
    // The order matches the one requested from the model: the finite count first, the infinite sum
    // second. The entries point into MTF and do not copy the curves.
    const struct {
        const std::vector<double>* curve;
        QPen pen;
        QString label;
    } curves[] = {{&MTF.curves[0], QPen(Qt::black, 1.5), QStringLiteral("%1 iterations").arg(MTF.iterations)},
                  {&MTF.curves[1], QPen(Qt::red, 1.5, Qt::DashLine), QStringLiteral("∞ iterations")}};
    double largest = 1;
    for (double v : x) largest = std::max(largest, v);
    for (const auto& c : curves) {
        QCPGraph* g = plot->addGraph(plot->xAxis, plot->yAxis);
        QVector<double> y(c.curve->begin(), c.curve->end());
        g->setData(x, y);
        g->setPen(c.pen);
        g->setName(c.label);
    }
    QFont font = this->font();
    plot->legend->setVisible(true);
    plot->legend->setFont(font);
    plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignRight);
    plot->xAxis->setRange(1, largest);
    plot->yAxis->setRange(-0.3, 1.1);
    plot->xAxis->setLabel(QStringLiteral("wavelength (pixels)"));
    plot->yAxis->setLabel(QStringLiteral("Modulation Transfer Function (MTF)"));
    for (QCPAxis* a : {plot->xAxis, plot->yAxis, plot->xAxis2}) {
        a->setLabelFont(font);
        a->setTickLabelFont(font);
        a->grid()->setVisible(true);
        a->grid()->setSubGridVisible(true);
        QColor minor = a->grid()->subGridPen().color();
        minor.setAlphaF(0.25);
        a->grid()->setSubGridPen(QPen(minor, 1, Qt::SolidLine));
        a->setSubTicks(true);
    }
    // The upper axis repeats the wavelengths in millimetres by dividing by the resolution: 64
    // pixels at 10 pixels per mm read 6.4 mm. A resolution of 0 would divide by zero, so the axis
    // is hidden then.
    if (MTF.resolution != 0) {
        plot->xAxis2->setVisible(true);
        plot->xAxis2->setTickLabels(true);
        // The loop above switched this grid on too; it goes off again so that its lines do not run
        // between those of the pixel axis.
        plot->xAxis2->grid()->setVisible(false);
        plot->xAxis2->setLabel(QStringLiteral("wavelength (mm)"));
        const double res = MTF.resolution;
        auto sync = [plot, res](const QCPRange& r) { plot->xAxis2->setRange(r.lower / res, r.upper / res); };
        QObject::connect(plot->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), plot->xAxis2, sync);
        // The pixel range was set before the connection existed, so the first synchronisation has
        // to be made by hand.
        sync(plot->xAxis->range());
    } else {
        plot->xAxis2->setVisible(false);
    }
    // A new plot has a single layout row. Testing for it adds the title once, so drawing again on
    // the same plot does not stack a second one.
    if (plot->plotLayout()->rowCount() == 1) {
        plot->plotLayout()->insertRow(0);
        auto* title = new QCPTextElement(plot, MTF.title, font);
        plot->plotLayout()->addElement(0, 0, title);
    }
    plot->replot();
}
