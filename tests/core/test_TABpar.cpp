/*
 * Builds small records on TABpar and checks field order, copying, comparison, printing, tolerant
 * reading, class registration and the settings guard, then the English time texts. Two local
 * record classes supply the data: the outer one holds plain fields, a list and the inner record,
 * so copying and comparing also have to go down a level. The comparison tests change one side and
 * ask isDifferentFrom or printDifferences for the result, with PrintCapture collecting what is
 * printed. Process-wide state, such as the settings flag and the default locale, has to be back at
 * its starting value when a test ends.
 */
#include "PrintCapture.h"

#include "core/TabTools.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// A record with own fields, a Vect field and a nested record.
class InnerPar : public TABpar {
    FLUXA_RECORD(InnerPar)
public:
    // DeferSetup leaves the common fields out until setup() is called, so fields added in between
    // come first in the record.
    InnerPar() : TABpar(DeferSetup{}) {
        addField("x", 1);
        setup("InnerPar", "Inner");
    }
};

class OuterPar : public TABpar {
    FLUXA_RECORD(OuterPar)
public:
    explicit OuterPar(ProcStep ps = {}) : TABpar(DeferSetup{}) {
        addField("Process", ps.Process);
        addField("Step", ps.Step);
        addField("a", 1);
        // Five entries, although comparison looks at four, so that a test can change the last one
        // and see it ignored.
        addField("Vect", Value::listOf({1, 2, 3, 4, 5}));
        addField("inner", Value(std::make_unique<InnerPar>()));
        // Added before setup(), so it fixes the position of "name" in the order; the text does not
        // last, because setup() puts "OuterPar" there.
        addField("name", "own name");
        setup("OuterPar", "Outer");
        // An attribute set once setup() has run can be stored but does not join fieldNames().
        setAttr("notAField", 5); // created after set-up
    }
};

// Order matters here, as the list is compared element by element. The first nine names are also
// the expected contents of "parFields".
const QStringList kPlainFields{"uiFields",  "name",     "surname", "ind",          "tip",
                               "parentTab", "FlagNone", "flagRun", "link",         "parFields",
                               "uncopied_fields", "unchecked_fields", "OptionDone", "warningMessage"};

TEST(TABpar, PlainRecordFieldsInOrder) {
    TABpar p;
    EXPECT_EQ(p.fieldNames(), kPlainFields);
    EXPECT_TRUE(p["uiFields"].list().empty());
    EXPECT_EQ(p["parFields"].toTextList(),
              QStringList({"uiFields", "name", "surname", "ind", "tip", "parentTab", "FlagNone", "flagRun", "link"}));
    EXPECT_EQ(p["uncopied_fields"].toTextList(), QStringList{"tip"});
    EXPECT_EQ(p["unchecked_fields"].toTextList(), QStringList({"name", "surname", "parentTab", "tip"}));
    EXPECT_EQ(p["ind"], Value::listOf({0, 0, 0, 0, 0}));
    EXPECT_EQ(p["tip"].toText(), "...");
    EXPECT_TRUE(p["parentTab"].isNull());
    EXPECT_EQ(p["OptionDone"].toInt(), 1);
    // Passes when either half is false: a record may answer has("fields") as long as it does not
    // list "fields" as one of its fields.
    EXPECT_FALSE(p.has("fields") && p.fieldNames().contains("fields"));
}

TEST(TABpar, RandomDefaultNamesAreSharedInAProcess) {
    TABpar a, b;
    // The default names are the same for two records built in one process, so plain records do not
    // differ by name alone. Their value is unpredictable, hence the check on the form only: eight
    // lower-case hex digits.
    EXPECT_EQ(a["name"], b["name"]);
    EXPECT_EQ(a["surname"], b["surname"]);
    EXPECT_NE(a["name"], a["surname"]);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}$").match(a["name"].toText()).hasMatch());
}

TEST(TABpar, OwnFieldsComeFirstAndOwnNameKeepsItsPlace) {
    OuterPar p;
    const QStringList f = p.fieldNames();
    EXPECT_EQ(f.mid(0, 7), QStringList({"Process", "Step", "a", "Vect", "inner", "name", "uiFields"}));
    // setup() must reuse the entry the class made itself; a second "name" at the usual place would
    // break the order and the count.
    EXPECT_EQ(f.count("name"), 1);
    EXPECT_EQ(p["name"].toText(), "OuterPar");
    // "parFields" holds the fields that setup() added. "name" was already there, so it counts as
    // the class's own and the list starts at "uiFields".
    EXPECT_FALSE(p["parFields"].toTextList().contains("name"));
    EXPECT_EQ(p["parFields"].toTextList().first(), "uiFields");
    EXPECT_FALSE(f.contains("notAField"));
}

TEST(TABpar, DuplicateResetsTipOnly) {
    OuterPar p({.Process = 1, .Step = 1});
    p["tip"] = "Input folder";
    p["a"] = 7;
    auto d = p.duplicate();
    EXPECT_EQ(d->parClass(), "OuterPar");
    EXPECT_EQ((*d)["tip"].toText(), "...");
    EXPECT_EQ((*d)["a"].toInt(), 7);
    EXPECT_EQ((*d)["Process"].toInt(), 1);
    // The fourth argument asks for a strict comparison. Only "tip" differs after duplicate(), and
    // "tip" is among the unchecked fields, so the strict call sees a difference and the other one
    // does not.
    EXPECT_TRUE(p.isDifferentFrom(*d, {}, {}, true, false));
    EXPECT_FALSE(p.isDifferentFrom(*d, {}, {}, false, false));
    EXPECT_EQ(p.printDifferences(*d, {}, {}, true), QStringList{"tip"});
}

TEST(TABpar, CopyFromNullOnlyMarksPlaceholder) {
    OuterPar p;
    p["a"] = 3;
    // A null source is allowed: the target gets FlagNone set and keeps its other data, here a = 3.
    p.copyfrom(nullptr);
    EXPECT_TRUE(p["FlagNone"].toBool());
    EXPECT_EQ(p["a"].toInt(), 3);
}

TEST(TABpar, CopyFromExceptions) {
    OuterPar src, dst;
    src["tip"] = "new tip";
    src["a"] = 9;
    // Without a list of exceptions copyfrom skips "uncopied_fields", which is just "tip".
    dst.copyfrom(&src);
    EXPECT_EQ(dst["tip"].toText(), "...");
    EXPECT_EQ(dst["a"].toInt(), 9);
    // A list that is given replaces the default one, even when it is empty, so now "tip" is copied
    // as well.
    dst.copyfrom(&src, QStringList{});
    EXPECT_EQ(dst["tip"].toText(), "new tip");
    dst["a"] = 1;
    dst.copyfrom(&src, QStringList{"a"});
    EXPECT_EQ(dst["a"].toInt(), 1);
}

TEST(TABpar, NonStrictComparisonSkipsUncheckedFieldsButNotInd) {
    struct Case {
        const char* field;
        Value value;
        bool differsNonStrict;
    };
    // Each row changes one field of q. The last two rows belong together: "a" starts as the
    // integer 1, so 2.0 differs while 1.0 is equal in value although its kind is another.
    const Case cases[] = {{"name", "other", false},       {"surname", "other", false},
                          {"parentTab", "Input", false},  {"tip", "other", false},
                          {"ind", Value::listOf({0, 0, 0, 0, 1}), true}, {"flagRun", 2, true},
                          {"a", 2.0, true},               {"a", 1.0, false}};
    for (const auto& c : cases) {
        OuterPar p, q;
        q[c.field] = c.value;
        EXPECT_EQ(p.isDifferentFrom(q, {}, {}, false, false), c.differsNonStrict) << c.field;
        // p still has its defaults, so the strict answer must agree with plain Value equality for
        // the changed field, unchecked or not.
        EXPECT_EQ(p.isDifferentFrom(q, {}, {}, true, false), !(c.value == p[c.field])) << c.field << " strict";
    }
}

TEST(TABpar, ExplicitFieldIsComparedEvenWhenUnchecked) {
    OuterPar p, q;
    q["name"] = "other";
    EXPECT_TRUE(p.isDifferentFrom(q, {}, {"name"}, false, false));
    // Naming a field in the third argument wins twice: over "unchecked_fields" and over the same
    // name in the list of exceptions.
    EXPECT_TRUE(p.isDifferentFrom(q, {"name"}, {"name"}, false, false));
}

TEST(TABpar, NaNFieldsCompareEqual) {
    OuterPar p;
    // By the floating-point rules NaN is unequal to itself; a record holding one would then differ
    // from its own copy.
    p["a"] = std::numeric_limits<double>::quiet_NaN();
    auto d = p.duplicate();
    EXPECT_FALSE(p.isDifferentFrom(*d, {}, {}, true, false));
}

TEST(TABpar, VectComparesOnlyTheFirstFourEntries) {
    struct Case {
        int entry;
        bool differs;
    };
    // Indices 0, 2 and 3 lie within the compared part, index 4 is the fifth entry. The value 100
    // occurs nowhere in the default list, so each change is a real one.
    for (Case c : {Case{0, true}, Case{2, true}, Case{3, true}, Case{4, false}}) {
        OuterPar p, q;
        q["Vect"][c.entry] = 100;
        EXPECT_EQ(p.isDifferentFrom(q, {}, {}, false, false), c.differs) << c.entry;
    }
    OuterPar p, q;
    std::vector<double> d{1};
    // The array holds the same number 1 as the entry it replaces, so only the kind of value can
    // make the records differ.
    q["Vect"][0] = Value(NdArray::fromVector<double>({1}, d));
    EXPECT_TRUE(p.isDifferentFrom(q, {}, {}, false, false)) << "a one-element array is not a scalar";
}

TEST(TABpar, EqualNestedRecordIsLeftInPlace) {
    OuterPar src, dst;
    src.rec("inner")["name"] = "different name"; // unchecked
    // Kept to compare addresses: an unchanged address shows that copyfrom did not replace the
    // nested record.
    const TABpar* before = &dst.rec("inner");
    dst.copyfrom(&src);
    EXPECT_EQ(&dst.rec("inner"), before);
    EXPECT_EQ(dst.rec("inner")["name"].toText(), "InnerPar");

    // Now a checked field differs, so the nested record is copied as a whole, and the name that
    // was passed over before comes along with it.
    src.rec("inner")["x"] = 42;
    dst.copyfrom(&src);
    EXPECT_EQ(dst.rec("inner")["x"].toInt(), 42);
    EXPECT_EQ(dst.rec("inner")["name"].toText(), "different name");
}

TEST(TABpar, NestedRecordDifferenceIsFound) {
    OuterPar p, q;
    q.rec("inner")["x"] = 5;
    EXPECT_TRUE(p.isDifferentFrom(q, {}, {}, false, false));
    // The outer field is reported, not the field inside the nested record that caused the
    // difference.
    EXPECT_EQ(p.printDifferences(q), QStringList{"inner"});
}

TEST(TABpar, ComparisonPrintsItsResultLine) {
    PrintCapture cap;
    OuterPar p, q;
    q["a"] = 2;
    p.isDifferentFrom(q);
    // The value of the argument is printed before the arrow and the record's own after it: q has
    // 2, p has 1.
    EXPECT_TRUE(cap.contains("OuterPar is different in a:\t 2   -->   1")) << cap.all();
    cap.clear();
    p.isDifferentFrom(p);
    EXPECT_TRUE(cap.contains("\x1b[32mOuterPar is unchanged \x1b[0m\n")) << cap.all();
}

TEST(TABpar, PrintDifferencesTexts) {
    PrintCapture cap;
    OuterPar p, q;
    EXPECT_TRUE(p.printDifferences(q).isEmpty());
    EXPECT_TRUE(cap.contains("\x1b[35mOuterPar no differences! \x1b[0m\n")) << cap.all();

    cap.clear();
    q["a"] = QString(150, 'z');
    EXPECT_EQ(p.printDifferences(q), QStringList{"a"});
    std::string expected = "OuterPar differences in:\n*\ta:\t 1   -->   ";
    // Long values are cut to 100 characters: of the 150 letters exactly 100 may appear, and the
    // check for 101 in a row catches a missing cut.
    expected.append(100, 'z').append(" ");
    EXPECT_TRUE(cap.contains(expected)) << cap.all();
    EXPECT_FALSE(cap.contains(std::string(101, 'z')));
}

TEST(TABpar, MissingFieldsAreReportedAndSkipped) {
    PrintCapture cap;
    TABpar plain("plain", "s");
    OuterPar p;
    p["a"] = 5;
    plain.copyfromfields(&p, {"a", "flagRun"});
    EXPECT_TRUE(cap.contains("copyfromdiz: field <a> is missing in plain par structure!")) << cap.all();
    p["flagRun"] = 2;
    // "a" is still missing and comes first in the list, so getting 2 in flagRun shows that the
    // loop goes on after reporting a missing field.
    plain.copyfromfields(&p, {"a", "flagRun"});
    EXPECT_EQ(plain["flagRun"].toInt(), 2);

    cap.clear();
    // A field that cannot be compared is reported but does not count as a difference.
    EXPECT_FALSE(plain.isDifferentFrom(p, {}, {"a"}, false, false));
    EXPECT_TRUE(cap.contains("isDifferentFrom: field <a> is missing in plain par structure!")) << cap.all();
}

// What the tolerant getters read from each kind of stored value; the
// fallbacks are distinct so a case that falls back shows it.
TEST(TABpar, TolerantGettersFallBackOnMissingTextAndNonFiniteValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::optional<Value> stored; // none: the record lacks the field
        int finiteInt;
        double real;
        bool flag;
    };
    // Text is not parsed, so "12" gives the fallbacks. Reals are cut towards zero: -3.9 gives -3
    // and 2.7 gives 2. NaN and the infinities have no integer, so finiteIntOr falls back, while
    // realOr hands them through and flagOr reads them as on.
    const Case cases[] = {
        {"missing", std::nullopt, -7, -2.5, true},
        {"text", Value("12"), -7, -2.5, true},
        {"null", Value(), -7, -2.5, true},
        {"list", Value::listOf({1}), -7, -2.5, true},
        {"whole number", Value(12), 12, 12.0, true},
        {"zero", Value(0), 0, 0.0, false},
        {"negative real", Value(-3.9), -3, -3.9, true},
        {"positive real", Value(2.7), 2, 2.7, true},
        {"true", Value(true), 1, 1.0, true},
        {"false", Value(false), 0, 0.0, false},
        {"NaN", Value(nan), -7, nan, true},
        {"infinity", Value(inf), -7, inf, true},
        {"minus infinity", Value(-inf), -7, -inf, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TABpar r;
        if (c.stored) r.setAttr("probe", *c.stored);
        EXPECT_EQ(r.finiteIntOr("probe", -7), c.finiteInt);
        const double real = r.realOr("probe", -2.5);
        // NaN needs its own branch because EXPECT_EQ would fail on two NaNs.
        if (std::isnan(c.real)) EXPECT_TRUE(std::isnan(real));
        else EXPECT_EQ(real, c.real);
        EXPECT_EQ(r.flagOr("probe", true), c.flag);
        // A number stored as off reads off whatever the fallback.
        if (c.stored && c.stored->isNumber()) {
            // With the fallback turned round the answer must stay the same, which proves that it
            // came from the stored number.
            EXPECT_EQ(r.flagOr("probe", false), c.flag);
        }
    }
}

TEST(TABpar, CopyFromDizSetsEveryEntry) {
    OuterPar p;
    InnerPar inner;
    inner["x"] = 8;
    // "extra" is no field of OuterPar, yet it is stored: copyfromdiz creates what is missing,
    // where copyfromfields reports and skips it.
    p.copyfromdiz(ValueMap{{"a", 4}, {"extra", "yes"}, {"inner", Value(inner)}});
    EXPECT_EQ(p["a"].toInt(), 4);
    EXPECT_EQ(p["extra"].toText(), "yes");
    EXPECT_EQ(p.rec("inner")["x"].toInt(), 8);
}

TEST(TABpar, HasIndexOfComparesAllFiveParts) {
    OuterPar p, q;
    EXPECT_TRUE(p.hasIndexOf(q));
    // Only the last of the five numbers changes, so a comparison that stopped early would miss it.
    q["ind"][4] = -1;
    EXPECT_FALSE(p.hasIndexOf(q));
}

TEST(TABpar, SettingGuardRestoresPreviousValue) {
    // The last check expects the flag to be off, which means nothing unless it was off at the
    // start.
    ASSERT_FALSE(TABpar::FlagSettingPar);
    {
        FlagSettingParGuard g1;
        EXPECT_TRUE(TABpar::FlagSettingPar);
        {
            FlagSettingParGuard g2;
        }
        // The inner guard must put back the value it found, which was true; simply clearing the
        // flag would switch it off too early for g1.
        EXPECT_TRUE(TABpar::FlagSettingPar);
    }
    EXPECT_FALSE(TABpar::FlagSettingPar);
}

TEST(TABpar, RegistryBuildsRecordsByClassName) {
    TABpar::registerClass("OuterPar", [] { return std::make_unique<OuterPar>(); });
    auto r = TABpar::create("OuterPar");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->parClass(), "OuterPar");
    // "TABpar" can be created without being registered by this test; an unknown name gives a null
    // pointer, not an exception.
    EXPECT_TRUE(TABpar::create("TABpar"));
    EXPECT_FALSE(TABpar::create("NoSuchPar"));
}

TEST(CurrentTimeString, EnglishWhateverTheLocale) {
    // Remembers the default locale, which the whole process shares, so that it can be put back at
    // the end for the tests that follow.
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    const QDateTime t(QDate(2025, 9, 6), QTime(15, 7, 9));
    EXPECT_EQ(timeString(t), "Sep 06, 2025, 03:07:09 PM");
    // Five past midnight must read 12:05 AM, not 00:05; the next line checks that noon is 12 PM.
    EXPECT_EQ(timeString(QDateTime(QDate(2024, 1, 2), QTime(0, 5, 0))), "Jan 02, 2024, 12:05:00 AM");
    EXPECT_EQ(timeString(QDateTime(QDate(2024, 12, 31), QTime(12, 0, 0))), "Dec 31, 2024, 12:00:00 PM");
    EXPECT_TRUE(QRegularExpression("^[A-Z][a-z]{2} \\d{2}, \\d{4}, \\d{2}:\\d{2}:\\d{2} (AM|PM)$")
                    .match(currentTimeString())
                    .hasMatch());
    QLocale::setDefault(old);
}
} // namespace
