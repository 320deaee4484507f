#pragma once
// The help side of the main window: the header logo (the logo of the day,
// a click opens About), the Help menu (Guide, About, Changes) and the
// What's new window.

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>

class gFluxa;
class infoFluxa;
class QMainWindow;
class QWidget;

class HelpAndNews : public QObject {
    Q_OBJECT
public:
    explicit HelpAndNews(gFluxa* gui);
    ~HelpAndNews() override;

    void setupLogo(const QDate& today = QDate::currentDate());
    void guide();
    void about();
    infoFluxa* aboutDialog() const;
    QString packagesFile; // empty: the shipped list

    // At start-up only news not shown before; on request (FlagRequest) always.
    void whatsNew(bool FlagRequest = false);
    void showChanges();
    QMainWindow* whatsnewWindow() const;
    QWidget* logChanges() const;
    QString newsFile, newsRecordFile, changesFile; // paths (settable for tests)

private:
    void connectMenu();

    gFluxa* gui_;
    QPointer<infoFluxa> about_;
    QPointer<QMainWindow> whatsnew_;
    QPointer<QWidget> changes_; // a Log_Tab made a free window
    int logoRunHeight_ = 0;      // the form's height of the logo row
};
