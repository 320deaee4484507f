#include "core/Fluxa_dialogs.h"
#include "core/exampleDataDialog.h"

#include <QApplication>
#include <QCompleter>
#include <QCursor>
#include <QDir>
#include <QDesktopServices>
#include <QLabel>
#include <QFileInfo>
#include <QImageReader>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>

namespace {

// A box opened on the main window belongs to its Input tab.
QWidget* dialogParent(QWidget* parent) {
    if (!parent) return nullptr;
    const QVariant input = parent->property("w_Input");
    if (QWidget* tab = qobject_cast<QWidget*>(input.value<QObject*>())) return tab;
    return parent;
}

void setFamilyOnChildren(QWidget* box) {
    QList<QWidget*> widgets = box->findChildren<QWidget*>();
    widgets.prepend(box);
    for (QWidget* w : widgets) {
        QFont f = w->font();
        f.setFamily(fontName);
        w->setFont(f);
    }
}

void applySharedFont(QWidget* box, QWidget* parent) {
    if (!parent) return;
    box->setFont(parent->font());
    setFamilyOnChildren(box);
}

std::optional<QRect> maximumGeometry(QWidget* parent) {
    if (!parent) return std::nullopt;
    const QVariant g = parent->property("maximumGeometry");
    if (!g.canConvert<QRect>()) return std::nullopt;
    return g.toRect();
}

void centreOn(QWidget* box, const QPoint& centre) {
    box->move(centre - box->rect().center());
}

void centreOnScreen(QWidget* box, QWidget* parent) {
    if (const auto g = maximumGeometry(parent)) centreOn(box, g->center());
}

QIcon applicationIcon() {
    return QIcon(icons_path() + QStringLiteral("icon_Fluxa.png"));
}

void applyWindowIcon(QWidget* box, QWidget* parent, const IconSource& icon) {
    if (const QIcon* given = std::get_if<QIcon>(&icon)) {
        box->setWindowIcon(*given);
        return;
    }
    if (const QString* file = std::get_if<QString>(&icon)) {
        QImageReader reader(*file);
        const QImage image = reader.read();
        if (!image.isNull()) {
            box->setWindowIcon(QIcon(QPixmap::fromImage(image)));
            return;
        }
        pri.Error.red(QStringLiteral("Error while reading the window icon from the file %1:\n%2")
                          .arg(*file, reader.errorString()));
    }
    if (parent && !parent->windowIcon().isNull())
        box->setWindowIcon(parent->windowIcon());
    else
        box->setWindowIcon(applicationIcon());
}

// Qt's message label breaks lines only between words. For a word wider
// than any box (a long folder name) the box sizes itself as if the label
// broke inside words, but the label sets its own word breaking back as it
// lays its text out again, and the name runs off the box. So before the
// label draws a new text, width, font or style, its text is laid out and
// may break inside a word where nothing else fits, which changes nothing
// for text whose words fit. Only then: each layout asks for another
// drawing, and one at every drawing kept a waiting box drawing for ever.
class LongWordBreaker : public QObject {
public:
    explicit LongWordBreaker(QLabel* label) : QObject(label), label_(label) { label->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && event->type() == QEvent::Paint && label_->wordWrap()) {
            const Layout now = layout();
            if (now != broken_) {
                breakInsideWords();
                broken_ = now;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // What the label lays its text out again for.
    struct Layout {
        QString text;
        QRect contents;
        QFont font;
        const QStyle* style = nullptr;
        bool operator==(const Layout&) const = default;
    };
    Layout layout() const { return {label_->text(), label_->contentsRect(), label_->font(), label_->style()}; }

    void breakInsideWords() {
        // Laid out first, so that the drawing does not set the breaking back.
        label_->heightForWidth(label_->width());
        if (auto* document = label_->findChild<QTextDocument*>()) {
            QTextOption option = document->defaultTextOption();
            if (option.wrapMode() != QTextOption::WrapAtWordBoundaryOrAnywhere) {
                option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                document->setDefaultTextOption(option);
            }
        }
    }

    QLabel* label_;
    Layout broken_;
};

void breakLongWords(QMessageBox* box) {
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) new LongWordBreaker(label);
}

std::function<void()>& boxHook() {
    static std::function<void()> hook;
    return hook;
}

QPixmap pictureOf(const PixmapSource& source) {
    if (const QPixmap* p = std::get_if<QPixmap>(&source)) return *p;
    if (const QString* file = std::get_if<QString>(&source)) return QPixmap(*file);
    return {};
}

} // namespace

QFileDialog::Options optionNativeDialog() {
    return Flag_NATIVEDIALOGS ? QFileDialog::Options()
                              : QFileDialog::Options(QFileDialog::DontUseNativeDialog);
}

void setBeforeBoxShown(std::function<void()> hook) {
    boxHook() = std::move(hook);
}

void beforeBoxShown() {
    // Copied: the hook may take itself away.
    if (const std::function<void()> hook = boxHook()) hook();
}

QPointer<QMessageBox> warningDialog(QWidget* parent, const QString& Message, const WarningOptions& options) {
    if (Message.isEmpty()) return nullptr;
    auto* box = new QMessageBox(dialogParent(parent));
    box->setWindowTitle(options.title);
    box->setTextFormat(options.flagRichText ? Qt::RichText : Qt::PlainText);
    box->setText(Message);
    if (!options.informativeText.isEmpty()) box->setInformativeText(options.informativeText);

    std::vector<QAbstractButton*> extra;
    if (options.flagNoButtons) {
        box->setStandardButtons(QMessageBox::NoButton);
    } else {
        box->setStandardButtons(QMessageBox::Ok);
        for (const auto& [label, action] : options.addButton) {
            auto* button = new QPushButton(label, box);
            // Connected before the box's own handling: the action runs first.
            QObject::connect(button, &QPushButton::clicked, box, [action] {
                if (action) action();
            });
            box->addButton(button, QMessageBox::YesRole);
            extra.push_back(button);
        }
        // An extra button acts (resets, unlinks, opens a page): Enter and
        // Escape answer Ok, never it, unless it is the safe answer.
        box->setDefaultButton(QMessageBox::Ok);
        if (options.flagEscapeExtra && !extra.empty()) box->setEscapeButton(extra.back());
        else box->setEscapeButton(QMessageBox::Ok);
    }
    box->setIcon(QMessageBox::Warning);
    applyWindowIcon(box, parent, options.icon);
    if (options.palette) box->setPalette(*options.palette);
    const QPixmap picture = pictureOf(options.pixmap);
    if (!picture.isNull())
        box->setIconPixmap(picture.scaled(options.pixmapSize, options.pixmapSize, Qt::KeepAspectRatio,
                                          Qt::SmoothTransformation));
    applySharedFont(box, parent);
    breakLongWords(box);
    if (options.FlagStayOnTop) box->setWindowFlag(Qt::WindowStaysOnTopHint, true);

    // Modal from its first showing (it is shown first so that it can be
    // centred); a box without buttons leaves the window usable.
    box->setWindowModality(options.flagNoButtons ? Qt::NonModal : Qt::ApplicationModal);
    // A box without buttons asks nothing and goes by itself.
    if (!options.flagNoButtons) beforeBoxShown();
    box->show();
    if (options.flagScreenCenter) centreOnScreen(box, parent);
    if (options.time_milliseconds > 0)
        QTimer::singleShot(options.time_milliseconds, box, [box] { box->done(0); });

    if (options.flagNoButtons) {
        box->setAttribute(Qt::WA_DeleteOnClose);
        return box;
    }
    box->exec();
    if (std::find(extra.begin(), extra.end(), box->clickedButton()) != extra.end()) box->setResult(0);
    box->deleteLater();
    return box;
}

void downloadExampleData(QWidget* tab, const QString& url) {
    WarningOptions options;
    options.title = QStringLiteral("Download test data");
    options.pixmap = icons_path() + QStringLiteral("flaticon_Fluxa_download.png");
    QPointer<QWidget> owner(tab);
    options.addButton.emplace_back(QStringLiteral("Download data!"), [owner, url] { openAddress(owner, url); });
    warningDialog(tab, QStringLiteral("Test data are available at the following link:\n") + url, options);
}

namespace {
// Why the desktop is not asked to open `address`; empty when it may be.
QString refusedAddress(const QUrl& address) {
    if (!address.isValid() || address.isEmpty()) return QStringLiteral("not a valid address");
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http") || scheme == QLatin1String("mailto"))
        return {};
    if (scheme == QLatin1String("file")) {
        const QFileInfo file(address.toLocalFile());
        return file.isFile() && file.isExecutable() ? QStringLiteral("a program, not a document") : QString();
    }
    return QStringLiteral("not a web address");
}
} // namespace

bool openAddress(QWidget* parent, const QString& text) {
    const QUrl address(text, QUrl::StrictMode);
    const QString refused = refusedAddress(address);
    if (refused.isEmpty() && QDesktopServices::openUrl(address)) return true;
    pri.Error.red(QStringLiteral("The address %1 was not opened: %2")
                      .arg(text, refused.isEmpty() ? QStringLiteral("the desktop could not open it") : refused));
    warningDialog(parent, QStringLiteral("It was not possible to open the address:\n%1\nPlease, open it in your "
                                         "browser.")
                              .arg(text));
    return false;
}

QString readmeAddressOrSayWhere(QWidget* parent, const QString& settingKey) {
    const QVariant set = fluxaSetting(settingKey, QVariant());
    if (set.isValid()) return set.toString();
    if (const QString file = readmeFile(); !file.isEmpty()) return QUrl::fromLocalFile(file).toString();
    QStringList folders;
    for (const QString& place : readmePlaces())
        folders << QDir::toNativeSeparators(place.left(place.lastIndexOf(QLatin1Char('/')) + 1));
    const QString message = QStringLiteral("The guide, README.md, is neither beside the program nor in the folder it "
                                           "was built in:\n%1\n%2\nIt is at the top of Fluxa's source folder: put a "
                                           "copy of it beside the program to open it from here.")
                                .arg(folders.value(0), folders.value(1));
    pri.Error.red(message);
    warningDialog(parent, message);
    return {};
}

QString boxItems(const QStringList& lines) {
    constexpr int kShown = 12;
    QStringList shown = lines.mid(0, kShown);
    if (lines.size() > kShown) shown << QStringLiteral("... and %1 more.").arg(lines.size() - kShown);
    return QStringLiteral("- ") + shown.join(QStringLiteral("\n- "));
}

namespace {
// Printed with its lines, and told in one box whose text names the file.
void tellMended(QWidget* parent, const QString& filename, const QStringList& lines, const QString& printedHead,
                const QString& boxText) {
    if (lines.isEmpty()) return;
    pri.Info.blue(printedHead.arg(filename, lines.join(QLatin1Char('\n'))));
    warningDialog(parent, boxText.arg(filename, boxItems(lines)));
}
} // namespace

void tellNamesMended(QWidget* parent, const QString& filename, const QStringList& names) {
    tellMended(parent, filename, names, QStringLiteral("Names mended in %1:\n%2"),
               QStringLiteral("The file %1 holds names with line breaks or other control characters, which a name no "
                              "longer takes, or half characters, which no text keeps. They were turned to blanks or "
                              "dropped; the next save keeps them so:\n%2"));
}

void tellValuesMended(QWidget* parent, const QString& filename, const QStringList& lines) {
    tellMended(parent, filename, lines, QStringLiteral("Values mended in %1:\n%2"),
               QStringLiteral("The file %1 holds values that an earlier version of Fluxa let the user store and that "
                              "this version no longer takes. They were mended as each line says, and are saved so "
                              "from now on:\n%2"));
}

void openLinksThroughDesktop(QLabel* label) {
    if (!label) return;
    label->setOpenExternalLinks(false);
    QObject::connect(label, &QLabel::linkActivated, label,
                     [label](const QString& link) { openAddress(label->window(), link); });
}

bool questionDialog(QWidget* parent, const QString& Message, QMessageBox::Icon icon) {
    QMessageBox box(dialogParent(parent));
    box.setWindowTitle(QStringLiteral("Warning!"));
    box.setText(Message);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    box.setIcon(icon);
    applyWindowIcon(&box, parent, {});
    applySharedFont(&box, parent);
    breakLongWords(&box);
    beforeBoxShown();
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Yes);
}

std::pair<bool, QString> inputDialog(QWidget* parent, const QString& title, const QString& label,
                                     const InputOptions& options) {
    QInputDialog dialog(dialogParent(parent));
    dialog.setWindowModality(Qt::ApplicationModal); // may be shown before it runs
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(QString());
    dialog.setTextEchoMode(options.flagPassword ? QLineEdit::Password : QLineEdit::Normal);
    if (!options.icon.isNull()) dialog.setWindowIcon(options.icon);
    if (options.palette) dialog.setPalette(*options.palette);
    applySharedFont(&dialog, parent);
    if (!options.completer_list.isEmpty())
        if (auto* edit = dialog.findChild<QLineEdit*>())
            edit->setCompleter(new QCompleter(options.completer_list, &dialog));
    const int width = options.width > 0 ? options.width : (parent ? parent->width() / 2 : 0);
    if (width > 0) dialog.resize(width, dialog.sizeHint().height());
    beforeBoxShown();
    if (options.flagMouseCenter) {
        dialog.show();
        centreOn(&dialog, QCursor::pos());
    }
    if (options.flagScreenCenter) {
        dialog.show();
        centreOnScreen(&dialog, parent);
    }
    setFamilyOnChildren(&dialog);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    return {accepted, dialog.textValue()};
}

void showTip(QWidget* widget, const QString& message) {
    QToolTip::showText(QCursor::pos(), message, widget, QRect(), 3000);
}

namespace {
void destroyItem(QTreeWidgetItem* item) {
    while (item->childCount() > 0)
        destroyItem(item->takeChild(0));
    delete item;
}
} // namespace

void clean_tree(QTreeWidget* tree) {
    if (!tree) return;
    while (tree->topLevelItemCount() > 0)
        destroyItem(tree->takeTopLevelItem(0));
}
