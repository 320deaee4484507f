// Widget gallery: every widget of the kit on one panel, for reviewers.
//
//   widget_gallery                 interactive, with a colour-mode switch;
//                                  a second window shows the tab area
//   widget_gallery --shot FILE.png renders the panel offscreen in the light
//                                  and the dark palette, side by side, and
//                                  the tab area likewise into FILE_tabarea.png

#include "core/Fluxa_pypacks.h"
#include "gui/TabAreaWidget.h"
#include "gui/addwidgets_ps.h"
#include "galleryParts.h"
#include "tabAreaGallery.h"
#include "tools/toolShots.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMainWindow>
#include <QPainter>
#include <QPainterPath>
#include <QStatusBar>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// ---------------------------------------------------------------- the gallery

// A kit line edit in its own wrapper with its status label, as the forms
// place them.
struct FieldRow {
    QWidget* wrapper;
    MyQLineEdit* field;
    ClickableEditLabel* status;
};

// Adding the field and the status label to the layout makes the wrapper their parent, so the
// returned pointers are borrowed and callers must place the wrapper, not the field, in their form.
// With warning false the status shows the tick, with true the exclamation mark.
FieldRow fieldRow(MyQLineEdit* field, bool warning, const QString& tip) {
    auto* wrapper = new QWidget;
    auto* layout = new QHBoxLayout(wrapper);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* status = new ClickableEditLabel;
    status->setPixmap(statusPixmap(18, warning));
    status->setToolTip(tip);
    layout->addWidget(field);
    layout->addWidget(status);
    return {wrapper, field, status};
}

// Shows the kit's widgets in two columns of sample data. The constructor builds both columns and
// hands their widgets to the kit's set-up; what needs a visible window waits for settle(), which
// showActive() calls, and prepareShot(), which renderIn() calls before each grab. Both work on
// pointers that the column builders leave in the members.
class Gallery : public GalleryWindow {
public:
    Gallery() {
        setWindowTitle(QStringLiteral("Fluxa widget kit"));
        auto* central = new QWidget;
        auto* columns = new QHBoxLayout(central);
        columns->addLayout(leftColumn(), 1);
        columns->addLayout(rightColumn(), 1);
        setCentralWidget(central);
        // Must follow the two addLayout() calls: the column builders create widgets without a
        // parent, and only hooking their layouts into central's makes them its children. A widget
        // added after this line is not in the list and misses the kit's set-up.
        kitSetupWidgets(central->findChildren<QWidget*>());
    }

    // The first folder field shows the editing look.
    void prepareShot() override { editing_->setFocus(); }

private:
    QVBoxLayout* leftColumn() {
        auto* column = new QVBoxLayout;

        auto* header = new QHBoxLayout;
        auto* logo = new MyTabLabel;
        logo->setPixmap(logoPixmap(40));
        logo->addfuncclick.insert(QStringLiteral("copy_VIS"), [] {});
        logo->setCustomCursor();
        header->addWidget(logo);
        auto* title = new EditableLabel;
        title->bullet = QStringLiteral("<span style=\"color: rgb(255,0,0)\"> *</span>");
        // The text ends in the very string stored in bullet, so the mark is changed in one place.
        title->setText(QStringLiteral("Wind tunnel campaign") + title->bullet);
        // Starts from a copy of the inner label's font, so the family stays and only size and
        // weight change.
        QFont titleFont = title->label->font();
        titleFont.setPixelSize(22);
        titleFont.setBold(true);
        title->setFont(titleFont);
        header->addWidget(title, 1);
        column->addLayout(header);

        auto* fields = new QFormLayout;
        const FieldRow folder = fieldRow(new MyQLineEdit(QStringLiteral("C:/data/run1/")), false,
                                         QStringLiteral("The input folder exists."));
        folder.field->setCompleterList({QStringLiteral("C:/data/run1/"), QStringLiteral("C:/data/run2/")});
        // Remembered for prepareShot(), which gives this field the focus.
        editing_ = folder.field;
        fields->addRow(QStringLiteral("Input folder"), folder.wrapper);
        const FieldRow windows = fieldRow(new MyQLineEditNumber(QStringLiteral("64, 32, 16")), true,
                                          QStringLiteral("The last window is smaller than 16 pixels."));
        fields->addRow(QStringLiteral("Window sizes"), windows.wrapper);
        auto* pairs = new MyQSpin;
        // The range comes before the value: a Qt spin box starts with 0 to 99 and clamps, so 1500
        // set first would end up as 99.
        pairs->setRange(0, 1000000);
        pairs->setValue(1500);
        fields->addRow(QStringLiteral("Pairs"), pairs);
        auto* x = new MyQSpinXW;
        x->setRange(0, 4096);
        x->setValue(1024);
        fields->addRow(QStringLiteral("x (pixels)"), x);
        auto* dt = new MyQDoubleSpin;
        // Decimals come before the value because a Qt double spin box rounds to its current
        // precision. 0.5 would survive either order, but 0.125 would be rounded at the default two
        // decimals.
        dt->setDecimals(3);
        dt->setValue(0.5);
        fields->addRow(QStringLiteral("Time step (ms)"), dt);
        auto* outType = new MyQCombo;
        outType->addItems({QStringLiteral("binary (.mat)"), QStringLiteral("tecplot (.plt)")});
        fields->addRow(QStringLiteral("Result type"), outType);
        auto* rename = new CustomLineEdit(QStringLiteral("Process 1"));
        fields->addRow(QStringLiteral("Rename"), rename);
        column->addLayout(fields);

        auto* run = new RichTextPushButton;
        run->setMinimumHeight(40);
        // Only a starting size: once the window is laid out the column sets the geometry, and of
        // these numbers just the minimum height still binds.
        run->resize(180, 40);
        run->setIcon(runIcon());
        run->setIconSize(QSize(24, 24));
        run->setText(QStringLiteral("<b>Run</b> <i>queued steps</i>"));
        column->addWidget(run);

        auto* statusRow = new QHBoxLayout;
        auto* warn = new ClickableLabel;
        warn->setPixmap(statusPixmap(24, true));
        warn->setToolTip(QStringLiteral("The output folder will be created."));
        statusRow->addWidget(warn);
        auto* elided = new ResizingLabel;
        elided->setText(QStringLiteral("A long project name that does not fit the header") +
                        QStringLiteral("<span style=\"color: rgb(255,0,0)\"> *</span>"));
        elided->setMaximumWidth(300); // narrower than its text: elided, the mark kept
        statusRow->addWidget(elided, 1);
        statusRow->addStretch();
        column->addLayout(statusRow);
        column->addStretch();
        return column;
    }

    QVBoxLayout* rightColumn() {
        auto* column = new QVBoxLayout;

        auto* windowing =
            new QLabel(QStringLiteral("Weighting window: Blackman\nModulation transfer: checked"));
        auto* open = collapsibleBox(QStringLiteral("CollapBox_Windowing"), QStringLiteral("Windowing"),
                                    windowing, true);
        column->addWidget(open);
        auto* closed = collapsibleBox(QStringLiteral("CollapBox_Validation"), QStringLiteral("Validation"),
                                      new QLabel(QStringLiteral("Median test")), false);
        column->addWidget(closed);
        // The box is not folded here; settle() does that once the window is shown.
        closedBox_ = closed;

        auto* splitter = new myQSplitter(Qt::Horizontal);
        auto* tree = new myQTreeWidget;
        tree->setHeaderLabels({QStringLiteral("Process"), QStringLiteral("Steps")});
        // Items are created without a parent and pass to the tree with addTopLevelItem(), which
        // then deletes them together with their child.
        for (const auto& [name, steps] : {std::pair{"PIV 1", "3"}, std::pair{"Stereo PIV", "4"}}) {
            auto* item = new QTreeWidgetItem({QString::fromUtf8(name), QString::fromUtf8(steps)});
            item->addChild(new QTreeWidgetItem({QStringLiteral("Input"), QString()}));
            tree->addTopLevelItem(item);
        }
        // Expands the items present at this moment, so it has to come after the loop.
        tree->expandAll();
        tree->setCurrentItem(tree->topLevelItem(0));
        splitter->addWidget(tree);

        auto* tableBox = new QWidget;
        auto* tableLayout = new QVBoxLayout(tableBox);
        tableLayout->setContentsMargins(0, 0, 0, 0);
        auto* table = new myQTableWidget;
        table->setColumnCount(2);
        table->setRowCount(3);
        table->setHorizontalHeaderLabels({QStringLiteral("Window"), QStringLiteral("Spacing")});
        table->horizontalHeader()->setStretchLastSection(true);
        const int sizes[] = {64, 32, 16};
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 2; ++col) {
                // Column 0 holds the size itself, column 1 half of it by integer division: row 1
                // gives 32 / 1 = 32 and 32 / 2 = 16. The rows thus read 64/32, 32/16 and 16/8.
                auto* item = new QTableWidgetItem(QString::number(sizes[row] / (col + 1)));
                item->setToolTip(QStringLiteral("Interrogation window of iteration %1").arg(row + 1));
                table->setItem(row, col, item);
            }
        // One text per table row, in row order; a change to the row count needs a matching change
        // here and in sizes. The texts and the label are assigned before a cell becomes current,
        // so whatever reacts to that change finds both.
        table->RowInfo = {QStringLiteral("first pass"), QStringLiteral("refinement"),
                          QStringLiteral("final pass")};
        auto* info = new QLabel;
        info->setWordWrap(true);
        table->InfoLabel = info;
        table->setCurrentCell(1, 0);
        tableLayout->addWidget(table);
        tableLayout->addWidget(info);
        splitter->addWidget(tableBox);
        splitter->setMinimumHeight(220);
        // The stretch factor gives the splitter the column's spare height, while the two boxes
        // above keep what they need.
        column->addWidget(splitter, 1);
        table_ = table;
        return column;
    }

public:
    // Runs after show(), when the widgets have their laid-out sizes. The isOpen() test makes a
    // repeated call harmless to a box that is already folded.
    void settle() override {
        if (closedBox_ && closedBox_->isOpen()) closedBox_->closeBox();
        if (table_) table_->resizeInfoLabel();
    }

private:
    // These three are borrowed: the widgets belong to the window through their Qt parents and must
    // not be deleted here. The null initialisers run before the constructor body, so they do not
    // wipe what the columns store.
    MyQLineEdit* editing_ = nullptr;
    CollapsibleBox* closedBox_ = nullptr;
    myQTableWidget* table_ = nullptr;
};

// Shows a window and waits until it is active: the shot shows the active
// look (selections in the highlight colour).
void showActive(GalleryWindow& window) {
    window.show();
    window.activateWindow();
    QElapsedTimer waited;
    waited.start();
    // The wait is bounded: on a platform that never reports the window as active, the loop gives
    // up after 2000 ms and settle() still runs.
    while (!window.isActiveWindow() && waited.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    window.settle();
}

// The order matters: the palette first, then the state for the shot, then one round of events so
// that pending layout and repaint work is done before the grab. It is called twice per window, so
// prepareShot() has to stand repetition, and the window keeps the last palette it was given.
QImage renderIn(GalleryWindow& gallery, const QPalette& palette) {
    setAppGuiPalette(gallery, palette);
    gallery.prepareShot();
    QApplication::processEvents();
    return gallery.grab().toImage();
}

// Light on the left, dark on the right, each under its name.
} // namespace

constexpr const char* kHelp =
    "usage: widget_gallery [--shot FILE.png]\n"
    "  (no option)     the kit's widgets and the tab area in two windows, with a colour-mode switch\n"
    "  --shot FILE.png both rendered offscreen in the light and the dark palette, side by side:\n"
    "                  the widgets in FILE.png, the tab area in FILE_tabarea.png\n"
    "  --help          this text\n";

int main(int argc, char** argv) {
    const ShotArgs args = readShotArgs(argc, argv, kHelp);
    // Leaves with the exit code readShotArgs() has chosen, before a QApplication, and with it a
    // display, is needed.
    if (args.done()) return args.exitCode;
    const QString shotFile = args.target;
    // Qt picks its platform plugin while QApplication is constructed, so the variable must be set
    // before that. A value already present in the environment wins.
    if (!shotFile.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    useFluxaLookAndFont();
    // Taken before any setAppGuiPalette() call, so that the later choice of palettes can still
    // offer the colours found at start.
    const QPalette systemPalette = captureSystemPalette();

    // Both windows are locals declared after app, so they are destroyed before it, as Qt requires
    // of widgets.
    Gallery gallery;
    gallery.resize(1100, 620);
    TabAreaGallery tabArea;
    // Wide enough for the three panes at their narrowest, side by side.
    tabArea.resize(3 * (TabAreaWidget::widgetMinimumWidth + 2 * TabAreaWidget::widgetHorizontalMargin) + 60, 900);

    if (!shotFile.isEmpty()) {
        const QFileInfo file(shotFile);
        // Only the last suffix is split off: "out/kit.v2.png" becomes "out/kit.v2_tabarea.png".
        // For a bare "kit.png" path() is ".", giving "./kit_tabarea.png".
        const QString tabAreaFile = file.path() + QLatin1Char('/') + file.completeBaseName() +
                                    QStringLiteral("_tabarea.") + file.suffix();
        for (const auto& [window, name] : {std::pair<GalleryWindow*, QString>{&gallery, shotFile},
                                           std::pair<GalleryWindow*, QString>{&tabArea, tabAreaFile}}) {
            showActive(*window);
            const QImage light = renderIn(*window, lightPalette());
            const QImage dark = renderIn(*window, darkPalette());
            // The image format follows from the file suffix, so an unknown suffix fails here just
            // as an unwritable path does. The first failure ends the run; if it is the tab area's,
            // the gallery's file has already been written.
            if (!sideBySide(light, dark).save(name)) {
                std::fprintf(stderr, "widget_gallery: cannot write %s\n", qPrintable(name));
                return 1;
            }
            // Hidden before the next turn, so that the two windows do not compete for being the
            // active one.
            window->hide();
        }
        return 0;
    }

    if (!canShowWindows("widget_gallery", "--shot FILE.png")) return 2;
    showActive(tabArea);
    // Shown second, so the gallery, which carries the mode switch, is the last to ask for
    // activation.
    showActive(gallery);

    auto* mode = new MyQCombo;
    mode->addItems(paletteNames);
    // Applies no palette: activated is emitted for a user's choice, not for an index set in code.
    mode->setCurrentIndex(2);
    const QList<QPalette> palettes = guiPalettes(systemPalette);
    // The lambda holds references to locals of main(), which stay valid because app.exec() runs
    // inside this function. The index is used directly on palettes, so paletteNames and
    // guiPalettes() must agree in order and length.
    QObject::connect(mode, &QComboBox::activated,
                     [&](int index) {
                         setAppGuiPalette(gallery, palettes.at(index));
                         setAppGuiPalette(tabArea, palettes.at(index));
                     });
    gallery.statusBar(); // the mode switch lives in the status bar
    gallery.statusBar()->addPermanentWidget(mode);
    return app.exec();
}
