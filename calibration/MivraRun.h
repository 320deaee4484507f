#pragma once
// The calibration run of the main window: Run starts it (the engine set up
// from the records, a resume file applied when it matches), the Vis tab
// drives its tasks, Save writes the resume, process and plane files and
// appends the new calibration files to the Calibration tab's list, Abort
// ends it without writing. A Save or Abort while a task runs first stops
// the task and goes on when it has ended.

#include "gui/TabList.h"
#include "core/TabTools.h"

#include <QIcon>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>

class QPushButton;
class QWidget;
class Vis_Tab_Mivra;
class gFluxa_Tab;

class MivraRun : public QObject {
    Q_OBJECT
public:
    struct Window {
        QWidget* window = nullptr;
        Vis_Tab_Mivra* vis = nullptr;
        gFluxa_Tab* input = nullptr;
        gFluxa_Tab* process = nullptr;
        gFluxa_Tab* calibration = nullptr;
        TabList tabs; // every tab of the window
        gFluxa_Tab* tabArea = nullptr;
        QPushButton* buttonRun = nullptr;
        QPushButton* buttonAbort = nullptr;
        QWidget* labelUpdating = nullptr;
        QWidget* managingTabs = nullptr;
        QIcon iconPlay, iconSaveAndStop;
        // The workspace store (levels, then project, tree, process).
        std::function<Value*()> itemList;
        // The window's pending completion task (a quit that waited for the run).
        std::function<void()> closeIfRequested;
    };
    explicit MivraRun(const Window& w, QObject* parent = nullptr);

    void runMivra();
    void abortMivra();
    void disableTab_Vis(bool Flag);
    void setRunMivraButtonText(bool FlagRunning = true);
    void saveCal(const QString& add);
    void savePlanePar();
    void updateINPpar();
    void appendCalibration();
    void initDataAndSetImgFromGui(const ::TABpar& INP, const ::TABpar& PRO);
    bool running() const;

    // Names of the run's files (out + root + camera suffix + add + extension).
    QString runFile(const QString& add, const QString& ext) const;

    // Replaceable for tests: the warning box and the Yes/No question.
    std::function<void(const QString&)> warning;
    std::function<bool(const QString&)> question;

private:
    void start();
    void stop();
    void removeQuestion(int flagResumeAtStart);
    Window w_;
    QMetaObject::Connection waitForTask_;
};
