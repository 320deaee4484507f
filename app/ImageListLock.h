#pragma once
// While the Input tab's image list is being edited nothing else may change
// the step under the list editor: the explorer pane, the other tabs, the
// image-set box and the folder bar, undo/redo/restore and the menus wait.

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class ImageTreeWidget;
class TabAreaWidget;
class gFluxa_Tab;

class ImageListLock {
public:
    // What the lock disables of the window it runs in.
    struct Host {
        // The explorer pane, the menus and the step's restore button.
        QWidget* managingTabs = nullptr;
        QWidget* menubar = nullptr;
        QWidget* restoreUndo = nullptr;
        // The tab area: never locked; its undo bar follows the step again
        // when the lock ends.
        TabAreaWidget* tabArea = nullptr;
        // The Input tab (its undo and redo buttons, its image-set box and
        // folder bar) and the tabs built so far.
        std::function<gFluxa_Tab*()> inputTab;
        std::function<QList<gFluxa_Tab*>()> madeTabs;
    };

    explicit ImageListLock(Host host);

    // The window lock while the Input tab's image list is being edited;
    // installed as the image tree's lock hook.
    void disableTab_ImTree(bool Flag);
    void installImageListLock(ImageTreeWidget* tree);
    // A tab built while the image list is being edited waits with the others.
    void joinImageListLock(gFluxa_Tab* tab);

private:
    Host host_;
    // What the lock disabled, given back when it ends.
    QList<QPointer<QWidget>> imageListLock_;
};
