// The Process tab for reviewers.
//
//   process_shot            the tab in a window
//   process_shot --shot DIR writes DIR/process_<mode>_{light,dark}.png for the
//                           modes simple, advanced and expert (the whole
//                           scroll area unrolled), and process_rect_*.png with
//                           rectangular windows, a second interpolation and
//                           every validation test on, process_adaptive_*.png
//                           and process_mtf_*.png (the figure of the finest level),
//                           process_custom_*.png (the custom types dialog)

#include "core/PROpar.h"
#include "core/procTools.h"
#include "tabs/process/Custom_Top.h"
#include "tabs/process/Custom_library.h"
#include "tabs/process/Process_Tab.h"
#include "tools/toolShots.h"
#include "ui_Custom_Top.h"
#include "ui_Process_Tab.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QScrollArea>

#include <cstdio>

namespace {

// The tab tall enough to show its whole scroll area.
QImage unrolled(Process_Tab& tab, int width) {
    // Layout settles in two passes. The first resize fixes the width, and the events are processed
    // so that the size hint read next belongs to that width.
    Ui_ProcessTab& u = tab.ui();
    tab.resize(width, 680);
    QApplication::processEvents();
    const int content = u.scrollAreaWidgetContents->sizeHint().height();
    // The 90 pixels are room for what the tab shows outside the scroll area, and 680 is the least
    // height. Content of 1000 gives a tab 1090 high, while content of 500 would give 590 and is
    // raised to 680.
    tab.resize(width, std::max(680, content + 90));
    QApplication::processEvents();
    // Grabbing comes only after the second resize has been processed, otherwise the picture could
    // still hold the old layout.
    return tab.grab().toImage();
}

// Fills the tab's own parameters from the record first and calls setTABpar() after, so that call
// already finds the new values. The record itself is only read and can be shown again.
void showRecord(Process_Tab& tab, const PROpar& record) {
    tab.pro().copyfrom(&record, QStringList{QStringLiteral("tip"), QStringLiteral("ind")});
    tab.setTABpar(true, false);
}

} // namespace

int main(int argc, char** argv) {
    const ShotArgs args = readShotArgs(argc, argv,
                                       "usage: process_shot [--shot DIR]\n"
                                       "  (no option)  the tab in a window\n"
                                       "  --shot DIR   process_<mode>_*.png, process_rect_*.png, process_adaptive_*.png,\n"
                                       "               process_mtf_*.png and process_custom_*.png, light and dark\n"
                                       "  --help       this text\n");
    // Leaves with the parser's exit code before a QApplication exists, so the help text needs no
    // display.
    if (args.done()) return args.exitCode;
    QApplication app(argc, argv);
    useFluxaLookAndFont();
    // Widgets need a living QApplication, so the tab is built after it and, as a later local,
    // destroyed before it.
    Process_Tab tab(nullptr, true);
    ShotHost host({&tab});
    if (!args.target.isEmpty()) {
        const QDir dir(args.target);
        PROpar rect(5, {96, 48, 32}, {48, 24, 16}, {ProcessTypes::piv, StepTypes::piv});
        rect["flag_rect_wind"] = true;
        // These two lists differ at each level from the ones given to the constructor: 96, 48, 32
        // stand against 64, 32, 24, and 48, 24, 16 against 32, 16, 12. That is what makes the
        // windows rectangular.
        rect["Vect"][2] = Value::listOf({64, 32, 24});
        rect["Vect"][3] = Value::listOf({32, 16, 12});
        rect["FlagInt"] = 2;
        rect["IntFin"] = 43;
        rect["FlagSNTest"] = 1;
        rect["FlagCPTest"] = 1;
        rect["NIterazioni"] = 3;
        // Runs once for each look, and the name it is handed ends up in the file names, so the two
        // passes don't overwrite each other.
        const bool ok = inLightAndDark(host, [&](const QString& name) {
            tab.show();
            std::vector<std::pair<QString, QImage>> shots;
            for (int m = 0; m < 3; ++m) {
                // The mode is static state shared by all PROpar objects. It has to be set before
                // the record below is built and shown. After the loop it stays at 2, so the
                // pictures that follow are taken in that mode.
                PROpar::mode = m;
                showRecord(tab, PROpar(3, {128, 64, 32}, {64, 16, 8}, {ProcessTypes::piv, StepTypes::piv}));
                shots.emplace_back(QStringLiteral("process_%1_%2.png").arg(PROpar::mode_items[m], name),
                                   unrolled(tab, 520));
            }
            showRecord(tab, rect);
            shots.emplace_back(QStringLiteral("process_rect_%1.png").arg(name), unrolled(tab, 520));
            // The adaptive process with its extra row, the finest row selected, and its MTF figure.
            PROpar adaptive(6, {128, 64, 32}, {64, 32, 16}, {ProcessTypes::piv, StepTypes::piv});
            // Rows count from zero, so row 2 is the third level, with the window of 32.
            adaptive["row"] = 2;
            adaptive["col"] = 5;
            showRecord(tab, adaptive);
            shots.emplace_back(QStringLiteral("process_adaptive_%1.png").arg(name), unrolled(tab, 560));
            tab.button_mtf_action();
            // Without a figure window its picture is left out, and the run can still succeed.
            if (tab.mtfWindow) {
                QApplication::processEvents();
                shots.emplace_back(QStringLiteral("process_mtf_%1.png").arg(name),
                                   tab.mtfWindow->grab().toImage());
                tab.mtfWindow->close();
            }
            // The custom types dialog with a small library.
            {
                // The type files and the list are written before the dialog is constructed, so the
                // library is already on disk when it opens.
                for (const char* n : {"piv_fine", "piv_coarse", "tunnel_2024"})
                    CustomLibrary::writeType(adaptive, QString::fromLatin1(n));
                CustomLibrary::rewriteCustomList({"piv_fine", "piv_coarse", "tunnel_2024"});
                Custom_Top dialog(&tab);
                // Gives the dialog some pending edits to show: one entry is renamed and another
                // removed. The current item must be set first, because removeItem() takes no
                // argument that says which entry is meant.
                dialog.queue[1]->setText(0, QStringLiteral("piv_medium"));
                dialog.ui().tree->setCurrentItem(dialog.queue[2]);
                dialog.removeItem();
                dialog.show();
                QApplication::processEvents();
                shots.emplace_back(QStringLiteral("process_custom_%1.png").arg(name),
                                   dialog.grab().toImage());
                // Takes away the three files and writes an empty list, so the second look starts
                // from the same library as the first.
                for (const char* n : {"piv_fine", "piv_coarse", "tunnel_2024"})
                    QFile::remove(CustomLibrary::typeFile(QString::fromLatin1(n)));
                CustomLibrary::rewriteCustomList({});
            }
            bool written = true;
            // saveShot() stands on the left of &&, so a failed picture is remembered but the
            // remaining ones are still written.
            for (const auto& [file, picture] : shots)
                written = saveShot(picture, dir.filePath(file)) && written;
            return written;
        });
        return ok ? 0 : 1;
    }
    PROpar::mode = 2;
    tab.setTABpar(true, false);
    tab.show();
    // Exit code 2 means that no window could be shown, while 1 above means that a picture could
    // not be written.
    return canShowWindows("process_shot", "--shot DIR") ? app.exec() : 2;
}
