#pragma once
// Message boxes of the whole interface and a few widget chores. They share
// one look: the box takes the opening widget's font with the family
// `fontName`, and its window icon or the application icon. GUI thread only.
//
// A main window exposes two properties that the boxes read:
//   "w_Input" (QWidget*): its Input tab, which becomes the Qt parent of a box
//                         opened on the main window;
//   "maximumGeometry" (QRect): the primary screen's geometry, on which boxes
//                         centre when asked.

#include "core/Fluxa_pypacks.h"

#include <QFileDialog>
#include <QIcon>
#include <QMessageBox>
#include <QPalette>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

class QLabel;
class QTreeWidget;

// Options of every file and folder dialog.
QFileDialog::Options optionNativeDialog();

// An icon, or the name of an image file to read it from.
using IconSource = std::variant<std::monostate, QIcon, QString>;
// A picture, or the name of an image file.
using PixmapSource = std::variant<std::monostate, QPixmap, QString>;

struct WarningOptions {
    int time_milliseconds = 0;     // > 0: the box closes itself (result 0)
    bool flagScreenCenter = false; // centre on the parent's maximumGeometry
    IconSource icon{};             // window icon
    std::optional<QPalette> palette{};
    PixmapSource pixmap{}; // shown in place of the warning symbol
    QString title = QStringLiteral("Warning!");
    // A line under the message (how far a wait is), which the caller may
    // change while the box stands.
    QString informativeText{};
    bool flagRichText = false;
    bool flagNoButtons = false; // no buttons, not modal: returned open
    // Extra buttons after Ok: a click runs the action, then closes the box
    // (result 0). Enter and Escape answer Ok.
    std::vector<std::pair<QString, std::function<void()>>> addButton{};
    // Escape answers the last extra button instead: for a box whose extra
    // answer is the one that keeps the user's work (Cancel: stay).
    bool flagEscapeExtra = false;
    bool FlagStayOnTop = false;
    int pixmapSize = 64;
};

// Runs just before a box that waits for an answer shows, and before a
// window that opens on its own (What's new). The start sets it while its
// stay-on-top splash is up, so that nothing opens hidden under the splash;
// empty by default.
void setBeforeBoxShown(std::function<void()> hook);
void beforeBoxShown();

// Shows a message and, unless flagNoButtons, returns once it is closed. The
// result is null for an empty message. A modal box is deleted at the next
// turn of the event loop (read its result() at once). A box without buttons
// ignores close() (the user cannot dismiss it): the caller ends it with
// done(0), which also deletes it.
QPointer<QMessageBox> warningDialog(QWidget* parent, const QString& Message,
                                    const WarningOptions& options = {});

// The first lines of a list a box names (a store of thousands of processes
// may give as many), joined as items, then how many more there are.
QString boxItems(const QStringList& lines);
// Names of `filename` the reader mended and the half characters it dropped
// (loadList's mendedNames): printed, and told in one box; nothing when there
// are none.
void tellNamesMended(QWidget* parent, const QString& filename, const QStringList& names);
// Values of `filename` beyond a bound that an earlier version let the user
// cross, mended as the file was read (loadList), one line each:
// printed and told in one box; nothing when there are none.
void tellValuesMended(QWidget* parent, const QString& filename, const QStringList& lines);

// A Yes/No question titled "Warning!", Yes by default; true only for Yes.
bool questionDialog(QWidget* parent, const QString& Message, QMessageBox::Icon icon = QMessageBox::Warning);

struct InputOptions {
    QIcon icon{};
    std::optional<QPalette> palette{};
    QStringList completer_list{}; // proposals while typing
    int width = 0;                // 0: half the parent's width
    bool flagMouseCenter = false;
    bool flagScreenCenter = false;
    bool flagPassword = false; // masks the typed characters
};

// One-line text entry; returns whether Ok was pressed and the text (also
// when cancelled).
std::pair<bool, QString> inputDialog(QWidget* parent, const QString& title, const QString& label,
                                     const InputOptions& options = {});

// Opens `address` on the desktop: a web or mail address (http, https,
// mailto) in the browser or mail program, a document of this machine
// (file) in its viewer; a program file is never opened. When the address
// is refused or the desktop cannot open it (no browser), a "Warning!" box
// names it. True when the desktop took it.
bool openAddress(QWidget* parent, const QString& address);
// The links of `label` open through openAddress instead of silently.
void openLinksThroughDesktop(QLabel* label);
// The address the guide and the example-data buttons go to: the setting
// `settingKey` when set, else the README's (readmeFile). With neither, as
// in a program copied elsewhere without it, a "Warning!" box names the
// folders the README was looked for in, and the address is empty: no
// missing file is handed to the desktop.
QString readmeAddressOrSayWhere(QWidget* parent, const QString& settingKey);

// Shows `message` as a tooltip at the mouse cursor for 3000 ms.
void showTip(QWidget* widget, const QString& message);

// Empties a tree widget, destroying every item (children first).
void clean_tree(QTreeWidget* tree);
