#pragma once
// Checks shared by the tests of the record classes.

#include "core/TabTools.h"

#include <gtest/gtest.h>

// The full field list of a record whose class creates `own`: its own fields,
// then the base fields it did not create itself.
inline QStringList withBaseFields(const QStringList& own) {
    static const QStringList base{"uiFields",  "name",       "surname",         "ind",
                                  "tip",       "parentTab",  "FlagNone",        "flagRun",
                                  "link",      "parFields",  "uncopied_fields", "unchecked_fields",
                                  "OptionDone", "warningMessage"};
    QStringList all = own;
    for (const QString& f : base)
        if (!own.contains(f)) all << f;
    return all;
}

// Equal values of the same kind, all the way down (1 and true are equal
// values but not the same default).
inline ::testing::AssertionResult sameDefault(const Value& actual, const Value& expected) {
    if (actual.type() != expected.type() || actual != expected)
        return ::testing::AssertionFailure() << actual.repr().toStdString() << " (" << Value::typeName(actual.type()).toStdString()
                                             << ") instead of " << expected.repr().toStdString() << " ("
                                             << Value::typeName(expected.type()).toStdString() << ")";
    if (actual.isList())
        for (std::size_t k = 0; k < actual.size(); ++k)
            if (auto r = sameDefault(actual[k], expected[k]); !r) return r << " at entry " << k;
    if (actual.isMap())
        for (const auto& [key, value] : expected.map())
            if (auto r = sameDefault(actual.map().at(key), value); !r) return r << " at key " << key.repr().toStdString();
    return ::testing::AssertionSuccess();
}

inline void expectDefaults(const TABpar& r, const ValueMap& expected) {
    for (const auto& [key, value] : expected) {
        const Value* actual = r.find(key.text());
        ASSERT_NE(actual, nullptr) << key.text().toStdString();
        EXPECT_TRUE(sameDefault(*actual, value)) << r.parClass().toStdString() << "." << key.text().toStdString();
    }
}

// A duplicate equals its source non-strictly and differs strictly in `tip` alone.
inline void expectDuplicateDiffersOnlyInTip(TABpar& r) {
    r["tip"] = "Edited by a test";
    const auto d = r.duplicate();
    EXPECT_EQ(d->parClass(), r.parClass());
    EXPECT_EQ((*d)["tip"].toText(), "...");
    EXPECT_TRUE(r.isEqualTo(*d));
    EXPECT_TRUE(r.isDifferentFrom(*d, {}, {}, true, false));
    EXPECT_FALSE(r.isDifferentFrom(*d, {"tip"}, {}, true, false));
}
