#include "tabs/process/Custom_library.h"

#include "core/Fluxa_pypacks.h"
#include "core/PrintQZ.h"
#include "core/Saving_tools.h"
#include "core/plainFile.h"
#include "core/homeProblems.h"
#include "core/procTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <climits>

namespace CustomLibrary {

QString custom_list_file() {
    return pro_path() + QStringLiteral("pro_list.txt");
}

namespace {
// A name a line: thousands of types of the longest names.
constexpr qint64 kMaxListBytes = qint64(4) << 20;
} // namespace

QString typeFile(const QString& name) {
    return pro_path() + name + outExt::pro;
}

QStringList readCustomListFile() {
    QStringList names;
    const QString path = custom_list_file();
    if (!QFileInfo::exists(path)) return names;
    QString text;
    try {
        text = QString::fromUtf8(readPlainFile(path, kMaxListBytes));
    } catch (...) {
        pri.Error.red(
            QStringLiteral("Error while opening the custom process list file: %1.\n%2").arg(path, exceptionMessage()));
        return names;
    }
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    for (const QString& line : text.split(lineEnd)) {
        // A name keeps its blanks when a type file bears it so; a list
        // edited by hand may have blanks around its names.
        const QString name = QFile::exists(typeFile(line)) ? line : line.trimmed();
        if (!name.isEmpty()) names << name;
    }
    return names;
}

void rewriteCustomList(const QStringList& names) {
    // No folder to write in: told at the start.
    if (!proPathProblem().isEmpty()) return;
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

namespace {
// Types saved while there is no folder to write them in: offered until the
// program ends.
std::vector<std::pair<QString, PROpar>>& sessionTypes() {
    static std::vector<std::pair<QString, PROpar>> types;
    return types;
}
} // namespace

void writeType(const PROpar& record, const QString& name) {
    PROpar copy = record;
    copy.set(PROpar::F::top, 0);
    copy.set(PROpar::F::FlagCustom, false);
    copy.set(PROpar::F::name, name);
    if (!proPathProblem().isEmpty()) {
        auto& kept = sessionTypes();
        const auto same = std::find_if(kept.begin(), kept.end(), [&name](const auto& t) { return t.first == name; });
        if (same != kept.end()) kept.erase(same);
        kept.emplace_back(name, std::move(copy));
        return;
    }
    QDir().mkpath(pro_path());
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
    // A file that cannot be read is told once, whether the list names it
    // or not, and left out; it stays on disk for the user to mend.
    QSet<QString> tried;
    const auto load = [&](const QString& path, const QString& name, const char* from) {
        if (tried.contains(name)) return;
        tried.insert(name);
        try {
            task(read(path, name), name);
            names << name;
        } catch (...) {
            pri.Error.red(QStringLiteral("Error while loading the custom process file %1\t[%2]:\n%3\n\n%4")
                              .arg(path, QLatin1String(from), printException(), exceptionMessage()));
        }
    };
    for (const QString& name : readCustomListFile()) load(typeFile(name), name, "from list");
    // FIFOs, sockets and devices too (QDir::System): one named as a type is
    // told as any type file that cannot be read.
    const QDir dir(pro_path());
    for (const QFileInfo& info :
         dir.entryInfoList({QStringLiteral("*") + outExt::pro}, QDir::Files | QDir::System, QDir::Unsorted))
        load(myStandardRoot(info.absoluteFilePath()), info.fileName().chopped(outExt::pro.size()), "from disk");
    for (const auto& [name, type] : sessionTypes())
        if (!names.contains(name)) {
            task(std::make_unique<PROpar>(type), name);
            names << name;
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
    if (QFile::exists(typeFile(name)) || !proPathProblem().isEmpty()) return {};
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
