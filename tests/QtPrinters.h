#pragma once
// Readable GoogleTest output for Qt and record values.

#include "core/Value.h"

#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << Value(l).str().toStdString(); }
inline void PrintTo(const Value& v, std::ostream* os) { *os << v.repr().toStdString(); }
