#include "tabs/process/Custom_library.h"

#include "core/Fluxa_pypacks.h"
#include "core/PrintQZ.h"
#include "core/Saving_tools.h"
#include "core/plainFile.h"
#include "core/procTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <climits>

namespace CustomLibrary {

QString custom_list_file() {
    return pro_path() + QStringLiteral("pro_list.txt");
}

QString typeFile(const QString& name) {
    return pro_path() + name + outExt::pro;
}

QStringList readCustomListFile() {
    QStringList names;
    const QString path = custom_list_file();
    QFile f(path);
    if (!f.exists()) return names;
    QString why;
    if (!openPlainFile(f, QIODevice::ReadOnly | QIODevice::Text, &why)) {
        pri.Error.red(QStringLiteral("Error while opening the custom process list file: %1.\n%2").arg(path, why));
        return names;
    }
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        // A name keeps its blanks when a type file bears it so; a list
        // edited by hand may have blanks around its names.
        const QString line = in.readLine();
        const QString name = QFile::exists(typeFile(line)) ? line : line.trimmed();
        if (!name.isEmpty()) names << name;
    }
    return names;
}

void rewriteCustomList(const QStringList& names) {
    const QString path = custom_list_file();
    QDir().mkpath(pro_path());
    QSaveFile f(path);
    QByteArray text;
    for (const QString& n : names) text += n.toUtf8() + '\n';
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
        pri.Error.red(QStringLiteral("Error while rewriting the custom process file %1\t[from disk]:\n%2")
                          .arg(path, f.errorString()));
}

std::unique_ptr<PROpar> readType(const QString& path, QStringList* mendedValues) {
    std::unique_ptr<TABpar> record = loadRecord(path, mendedValues);
    auto* pro = dynamic_cast<PROpar*>(record.get());
    if (!pro) throw std::runtime_error("The file holds no Process record");
    record.release();
    return std::unique_ptr<PROpar>(pro);
}

void writeType(const PROpar& record, const QString& name) {
    QDir().mkpath(pro_path());
    PROpar copy = record;
    copy.set(PROpar::F::top, 0);
    copy.set(PROpar::F::FlagCustom, false);
    copy.set(PROpar::F::name, name);
    saveRecord(copy, typeFile(name));
}

QStringList setCustomList(const Task& task, Mended* mended) {
    QStringList names;
    // A type read with values mended keeps its place, told, and is written
    // so at once: the next read tells nothing.
    const auto read = [mended](const QString& path, const QString& name) {
        QStringList lines;
        std::unique_ptr<PROpar> type = readType(path, &lines);
        if (lines.isEmpty()) return type;
        if (mended) mended->emplace_back(path, lines);
        try {
            writeType(*type, name);
        } catch (...) {
            pri.Error.red(QStringLiteral("Error while writing the mended custom process file %1:\n%2")
                              .arg(path, exceptionMessage()));
        }
        return type;
    };
    const auto report = [](const QString& head, const QString& path, const char* from) {
        pri.Error.red(QStringLiteral("%1%2\t[%3]:\n%4\n\n%5")
                          .arg(head, path, QLatin1String(from), printException(), exceptionMessage()));
    };
    for (const QString& name : readCustomListFile()) {
        if (names.contains(name)) continue;
        const QString path = typeFile(name);
        try {
            task(read(path, name), name);
            names << name;
        } catch (...) {
            report(QStringLiteral("Error while loading custom process file "), path, "from list");
        }
    }
    const QDir dir(pro_path());
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*") + outExt::pro}, QDir::Files, QDir::Unsorted)) {
        const QString path = myStandardRoot(info.absoluteFilePath());
        const QString name = info.fileName().chopped(outExt::pro.size());
        if (names.contains(name)) continue;
        try {
            task(read(path, name), name);
            names << name;
        } catch (...) {
            report(QStringLiteral("Error while loading the custom process file "), path, "from disk");
        }
    }
    rewriteCustomList(names);
    return names;
}

QString nameProblem(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("The name is empty.");
    if (name.trimmed().isEmpty()) return QStringLiteral("The name is blanks only.");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("The name holds \"/\" or \"\\\", which a custom type's name may not.");
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control) return QStringLiteral("The name holds a control character.");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("The name \"%1\" names a folder.").arg(name);
    const qsizetype bytes = QFile::encodeName(name).size();
    if (bytes > maxNameBytes())
        return QStringLiteral("The name is %1 bytes long, more than a file name holds (%2).")
            .arg(bytes)
            .arg(maxNameBytes());
    if (QFile::exists(typeFile(name))) return {};
    QDir().mkpath(pro_path());
    const QString probe = pro_path() + name + outExt::dum;
    QFile f(probe);
    const bool ok = f.open(QIODevice::WriteOnly);
    const QString why = f.errorString();
    f.close();
    QFile::remove(probe);
    return ok ? QString() : QStringLiteral("No file of that name can be made in %1: %2.").arg(pro_path(), why);
}

qsizetype maxNameBytes() {
    return NAME_MAX - std::max(outExt::pro.size(), outExt::dum.size());
}

bool isValidName(const QString& name) {
    return nameProblem(name).isEmpty();
}

QString refusal(const QString& problem) {
    return QStringLiteral("Invalid root name! Please, retry.\n") + problem;
}

QString freeName(const QString& base) {
    const QString root = isValidName(base) ? base : QStringLiteral("imported");
    if (!QFile::exists(typeFile(root))) return root;
    for (int k = 0;; ++k) {
        const QString candidate = root + QStringLiteral("_%1").arg(k);
        if (!QFile::exists(typeFile(candidate))) return candidate;
    }
}

} // namespace CustomLibrary
