// The quit sequence and the last-workspace file.

#include "app/gFluxa.h"
#include "app/RunQueue.h"
#include "app/WindowEdges.h"

#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "core/Saving_tools.h"
#include "explorer/ProcessStore.h"
#include "processing/parForMulti.h"
#include "ui_gFluxa.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <cstdio>

namespace {

QString now() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd, hh:mm:ss")); }

Value sizesOf(const QList<int>& sizes) {
    Value::List out;
    for (int s : sizes)
        out.emplace_back(s);
    return Value(std::move(out));
}

QList<int> intsOf(const Value* v) {
    QList<int> out;
    if (v && v->isList())
        for (const Value& e : v->list())
            out << e.toInt();
    return out;
}

} // namespace

bool gFluxa::pauseQuestion(const QString& taskDescription, const std::function<void()>& task, bool FlagFirstQuestion) {
    if (runQueue) return runQueue->pauseQuestion(taskDescription, task, FlagFirstQuestion);
    if (FlagFirstQuestion &&
        !questionDialog(this, QStringLiteral("Are you sure you want to proceed with %1?").arg(taskDescription)))
        return false;
    task();
    return true;
}

void gFluxa::closeEvent(QCloseEvent* event) {
    if (FlagClosing) {
        event->accept();
        return;
    }
    event->ignore();
    try {
        pauseQuestion(QStringLiteral("quitting"), [this] { correctClose(); });
    } catch (...) {
        pri.Error.red(QStringLiteral("Error while quitting: ") + exceptionMessage());
    }
}

void gFluxa::correctClose() {
    FlagClosing = true;
    // Running steps stop at their next item; the pool (or its start) ends
    // with every thread joined, so nothing outlives the window.
    delete runQueue;
    runQueue = nullptr;
    FlagStopWorkers.store(1);
    stopPoolStart();
    if (pfPool) pfPool->closeParPool();
    Fluxa_threadpool->waitForDone();
    FlagStopWorkers.store(0);

    std::printf("\nClosing Fluxa...\n");
    std::fflush(stdout);
    save_last_workspace();
    if (edges) {
        const int state = GFLpar["FlagOutDated"].toInt();
        if (state != 0) edges->warningLatestVersion(1, state == 1 || state == -1 || state == -1000);
    }
    close();
    QApplication::processEvents();
    if (app) app->quit();
}

// ================================================================ workspace files

bool gFluxa::save_last_workspace() {
    pri.Info.white(QStringLiteral("    >>>>> Saving last ui configuration to file:\t") + lastcfgname());
    return save_current_workspace(lastcfgname(), false);
}

bool gFluxa::save_current_workspace(const QString& filename, bool FlagAdjustHeader) {
    // Window geometry and splitter positions travel with the workspace.
    GFLpar["Geometry"] = QString::fromLatin1(saveGeometry().toBase64());
    GFLpar["WindowState"] = QString::fromLatin1(saveState().toBase64());
    ValueMap splitters;
    splitters.insert(ui->main_splitter->objectName(), sizesOf(ui->main_splitter->sizes()));
    splitters.insert(ui->Operating_Tabs_splitter->objectName(), sizesOf(ui->Operating_Tabs_splitter->sizes()));
    GFLpar["SplitterSizes"] = Value(std::move(splitters));

    const bool isLast = filename == lastcfgname();
    const Value oldName = GFLpar["name"], oldOut = GFLpar["outName"], oldSaved = GFLpar["savedDate"],
                oldFlag = GFLpar["FlagSaved"];
    if (!isLast) {
        if (GFLpar["outName"].toText().isEmpty()) GFLpar["name"] = QFileInfo(filename).completeBaseName();
        GFLpar["outName"] = filename;
    }
    GFLpar["savedDate"] = now();
    GFLpar["FlagSaved"] = true;
    try {
        QDir().mkpath(QFileInfo(filename).absolutePath());
        saveList(Value(Value::List{Value(GFLpar.duplicate()), Value(TREpar().duplicate()), itemList()}), filename);
    } catch (...) {
        const QString error = exceptionMessage();
        GFLpar["name"] = oldName;
        GFLpar["outName"] = oldOut;
        GFLpar["savedDate"] = oldSaved;
        GFLpar["FlagSaved"] = oldFlag;
        pri.Error.red(QStringLiteral("Error while saving the file %1!\n%2").arg(filename, error));
        if (!FlagClosing)
            warningDialog(this, QStringLiteral("Error while saving the file %1!\nPlease, retry.").arg(filename));
        return false;
    }
    if (FlagAdjustHeader) adjustWorkspaceHeader();
    return true;
}

bool gFluxa::open_workspace(const QString& filename, bool FlagSetGeometry) {
    const bool isLast = filename == lastcfgname();
    LoadedList loaded = loadList(filename);
    if (!loaded.error.isEmpty()) {
        pri.Error.red(QStringLiteral("Error with loading the file: %1\n%2").arg(filename, loaded.error));
        warningDialog(this, QStringLiteral("Error with loading the file: %1\n").arg(filename));
    }
    const Value::List* entries = loaded.list && loaded.list->isList() ? &loaded.list->list() : nullptr;
    const bool usable = entries && entries->size() == 3 && (*entries)[0].isRecord() &&
                        (*entries)[0].record().parClass() == QLatin1String("GFLpar") && (*entries)[1].isRecord() &&
                        (*entries)[2].isList() && (*entries)[2].size() == itemList().size();
    if (!usable) {
        if (loaded.list) {
            if (isLast) {
                warningDialog(this, QStringLiteral("Error with loading the last configuration file.\n"));
                QFile::remove(filename);
            } else {
                warningDialog(this, QStringLiteral("Error while retrieving the workspace from the file: %1\n").arg(filename));
            }
        }
        return false;
    }
    // The levels are replaced one by one: the tabs keep their bindings.
    Value& store = itemList();
    for (std::size_t k = 0; k < store.size(); ++k)
        store.list()[k] = (*entries)[2].list()[k];
    GFLpar.copyfrom(&(*entries)[0].record());
    TREpar().copyfrom(&(*entries)[1].record());
    explorer_->refreshFromStore();

    if (FlagSetGeometry) {
        const QByteArray geometry = QByteArray::fromBase64(GFLpar["Geometry"].isNull() ? QByteArray()
                                                                                         : GFLpar["Geometry"].toText().toLatin1());
        if (!geometry.isEmpty()) restoreGeometry(geometry);
        const Value& splitters = GFLpar["SplitterSizes"];
        if (splitters.isMap()) {
            for (QSplitter* s : {static_cast<QSplitter*>(ui->main_splitter), ui->Operating_Tabs_splitter}) {
                const QList<int> sizes = intsOf(splitters.map().find(s->objectName()));
                if (sizes.size() == s->count()) s->setSizes(sizes);
            }
        }
        setGFluxaPalette(GFLpar["paletteType"].toInt());
        setNumCores(GFLpar["NumCores"].toInt());
    }
    return true;
}
