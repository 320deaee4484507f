// Stack traces: the fatal-signal handler and the exception report.
#include "core/Fluxa_trace.h"
#include "core/Fluxa_pypacks.h"

#include <backward.hpp>

#include <QHash>

#include <cxxabi.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#if defined(__linux__)
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#endif

#ifndef FLUXA_SOURCE_DIR
#error "FLUXA_SOURCE_DIR must be defined by the build"
#endif

#if defined(__linux__)
// The fatal-signal handler runs on an alternate signal stack, and each
// thread has its own or none: on a thread without one, a stack overflow ends
// the process before the handler can print anything. Every thread the
// process starts (ours, Qt's pools, the engine's team, libraries') is
// started through this pthread_create, which gives the thread its stack
// first; the C library's own pthread_create does the rest.
namespace {
constexpr std::size_t kAltStackBytes = std::size_t(8) << 20; // room to resolve and print a stack

class AltSignalStack {
public:
    AltSignalStack() {
        void* p = mmap(nullptr, kAltStackBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) return; // no room: the thread runs without, as it would have
        stack_t ss{};
        ss.ss_sp = p;
        ss.ss_size = kAltStackBytes;
        if (sigaltstack(&ss, nullptr) == 0)
            base_ = p;
        else
            munmap(p, kAltStackBytes);
    }
    ~AltSignalStack() {
        if (!base_) return;
        stack_t ss{};
        ss.ss_flags = SS_DISABLE;
        sigaltstack(&ss, nullptr);
        munmap(base_, kAltStackBytes);
    }
    AltSignalStack(const AltSignalStack&) = delete;
    AltSignalStack& operator=(const AltSignalStack&) = delete;

private:
    void* base_ = nullptr;
};

struct ThreadStart {
    void* (*routine)(void*);
    void* arg;
};

void* startWithAltSignalStack(void* p) {
    const ThreadStart start = *static_cast<ThreadStart*>(p);
    delete static_cast<ThreadStart*>(p);
    static thread_local AltSignalStack stack; // released when the thread ends
    (void)&stack;
    return start.routine(start.arg);
}
} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*),
                              void* arg) noexcept {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (!next) return EAGAIN;
    auto* start = new (std::nothrow) ThreadStart{routine, arg};
    if (!start) return next(thread, attr, routine, arg);
    const int rc = next(thread, attr, startWithAltSignalStack, start);
    if (rc != 0) delete start;
    return rc;
}
#endif

void installFatalErrorHandler() {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer runs signal handlers through its own wrapper, and a
    // handler that resolves and prints a stack hangs there; the sanitizer
    // reports a fatal signal itself.
    return;
#endif
    static std::once_flag once;
    std::call_once(once, [] {
        // Lives for the whole process: it owns the alternate signal stack.
        // The pointer is volatile so that the store is kept and the leak
        // checker sees the handler as reachable, not leaked.
        static backward::SignalHandling* volatile handler = new backward::SignalHandling();
        (void)handler;
    });
}

namespace {

QString demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                               std::free);
    return QString::fromUtf8(status == 0 && out ? out.get() : name);
}

QString currentTypeName() {
    const std::type_info* t = abi::__cxa_current_exception_type();
    return t ? demangled(t->name()) : QStringLiteral("unknown exception");
}

// Type and message of an exception, then of every exception nested in it.
QString exceptionTrace(const std::exception_ptr& p, int depth = 0) {
    if (!p) return {};
    QString out;
    const QString indent(2 * depth, QLatin1Char(' '));
    try {
        std::rethrow_exception(p);
    } catch (const std::exception& e) {
        out += indent + currentTypeName() + QStringLiteral(": ") + QString::fromUtf8(e.what()) +
               QLatin1Char('\n');
        try {
            std::rethrow_if_nested(e);
        } catch (...) {
            out += indent + QStringLiteral("raised while handling:\n");
            out += exceptionTrace(std::current_exception(), depth + 1);
        }
    } catch (...) {
        out += indent + currentTypeName() + QLatin1Char('\n');
    }
    return out;
}

} // namespace

// An object names its sources as its compiler was given them, and the
// compiler cache serves objects compiled in other folders: relative to the
// build folder they were compiled in ("../core/x.cpp", or through the
// folders above it when that build folder lay outside the sources), or
// absolute, possibly through another clone's build folder. The tail of the
// name that is a file of these sources, longest first, names the frame's
// source here; a tail of at least a folder and a file, so that a bare file
// name of a library never passes for ours.
std::string ownSourceFile(const std::string& recorded) {
    namespace fs = std::filesystem;
    static const fs::path sourceDir = fs::path(FLUXA_SOURCE_DIR).lexically_normal();
    static const fs::path self = sourceDir / "core" / "Fluxa_trace.cpp";
    std::vector<fs::path> parts;
    for (const fs::path& part : fs::path(recorded).lexically_normal().relative_path())
        if (part != ".." && part != "." && !part.empty()) parts.push_back(part);
    for (std::size_t first = 0; first + 2 <= parts.size(); ++first) {
        fs::path candidate = sourceDir;
        for (std::size_t k = first; k < parts.size(); ++k) candidate /= parts[k];
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate == self ? std::string() : candidate.string();
    }
    return {};
}

namespace {

QString locationText(const backward::ResolvedTrace::SourceLoc& loc, backward::SnippetFactory& snippets) {
    const std::string file = ownSourceFile(loc.filename);
    QString out = QStringLiteral("  File \"%1\", line %2, in %3\n")
                      .arg(QString::fromStdString(file))
                      .arg(loc.line)
                      .arg(QString::fromStdString(loc.function));
    const auto lines = snippets.get_snippet(file, loc.line, 1);
    if (!lines.empty())
        out += QStringLiteral("    ") + QString::fromStdString(lines.front().second).trimmed() + '\n';
    return out;
}

// Entries of the current call stack that lie in our own sources, outermost
// first, without this file's own frames.
QString ownCallStack() {
    backward::StackTrace st;
    st.load_here(128);
    // Resolving a frame is slow (debug information): keep what each thread
    // has resolved, so that a failure repeated on many pairs costs little.
    thread_local backward::TraceResolver resolver;
    thread_local backward::SnippetFactory snippets;
    thread_local QHash<quintptr, QString> frameText;
    resolver.load_stacktrace(st);
    auto own = [](const backward::ResolvedTrace::SourceLoc& loc) { return !ownSourceFile(loc.filename).empty(); };
    QString out;
    for (std::size_t i = st.size(); i > 0; --i) {
        const backward::Trace frame = st[i - 1];
        const auto key = reinterpret_cast<quintptr>(frame.addr);
        auto it = frameText.constFind(key);
        if (it == frameText.constEnd()) {
            const backward::ResolvedTrace t = resolver.resolve(frame);
            QString text;
            for (std::size_t k = t.inliners.size(); k > 0; --k)
                if (own(t.inliners[k - 1])) text += locationText(t.inliners[k - 1], snippets);
            if (own(t.source)) text += locationText(t.source, snippets);
            it = frameText.insert(key, text);
        }
        out += *it;
    }
    return out;
}

QString header(const QString& title) {
    return QStringLiteral("***** ") + title + QStringLiteral(" *****  \n");
}

} // namespace

QString printException(const QString& stringa, std::optional<bool> flagMessage,
                       std::exception_ptr exception) {
    try {
        const bool wanted = flagMessage.value_or(flagDebug());
        const bool debug = flagDebug();
        if (!wanted && !debug) return {};
        const std::exception_ptr p = exception ? exception : std::current_exception();
        QString report =
            QStringLiteral("Please send this report to %1, with a short note on what you were doing.\n\n")
                .arg(contactAddress());
        report += QStringLiteral("***** Fluxa Exception *****  time=") +
                  Value::realText(PrintQZ::now() - PrintQZ::startTime()) + QLatin1Char('\n') + stringa;
        report += header(QStringLiteral("Exception"));
        report += p ? exceptionTrace(p) : QStringLiteral("No exception is being handled.\n");
        report += header(QStringLiteral("Call stack"));
        report += ownCallStack();
        report += QStringLiteral("***** Fluxa Exception -> End *****\n");
        if (debug) pri.Error.red(report);
        return wanted ? report : QString();
    } catch (...) {
        return {};
    }
}

QString exceptionMessage(std::exception_ptr exception) {
    const std::exception_ptr p = exception ? exception : std::current_exception();
    if (!p) return QStringLiteral("unknown error");
    try {
        std::rethrow_exception(p);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
