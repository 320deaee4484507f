#pragma once
// The About window: identity, authors, references and the packages the
// executable carries. Built once on the first request and shown again later.

#include <QMainWindow>
#include <QPointer>

#include <memory>

class QLabel;
class QTabWidget;
class Ui_InfoFluxa;

class infoFluxa : public QMainWindow {
    Q_OBJECT
public:
    // `packagesFile` is read only; a missing file gives "list unavailable".
    explicit infoFluxa(QWidget* gui, int fontPixelSize = 14, const QString& packagesFile = {});
    ~infoFluxa() override;
    void setFontSizeText();
    // The rich text of the packages table read from `path`.
    static QString distPackages(const QString& path);
    // "#.#.#" of the header: version, and "(.sub)" when the subversion is not 0.
    static QString versionText(const QString& version, const QString& subversion);

    std::unique_ptr<Ui_InfoFluxa> ui;
    int fontPixelSize = 14;
    QPointer<QWidget> gui;
    // Widgets of the form, named as there.
    QTabWidget* tabWidget = nullptr;
    QLabel* info = nullptr;
    QLabel* info_org = nullptr;
    QLabel* list_ref = nullptr;
    QLabel* req = nullptr;
    QList<QLabel*> authorTexts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString infoTemplate_;
};

// Default packages list of the executable.
QString packagesListFile();
