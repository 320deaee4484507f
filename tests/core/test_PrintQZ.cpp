/*
 * Pins down the exact bytes the console printer emits and the conditions under which it emits
 * them. The printing tests open a PrintCapture, print through a ColorPrint or PrintQZ channel,
 * then compare the captured lines with ANSI sequences written out by hand. Threshold and time
 * origin are reached through static calls, so they outlast a single channel object and each test
 * sets or restores what it depends on. The last two tests print nothing: they check the channel
 * sets, their on/off switches and the debug flag that drives the threshold.
 */
#include "PrintCapture.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace {
using P = PrintQZPriority;
// A std::string rather than a literal, so that `ESC + "[34m..."` concatenates.
const std::string ESC = "\x1b";

TEST(PrintQZ, ExactEscapeBytes) {
    PrintCapture cap;
    struct Case {
        ColorPrint channel;
        std::string expected;
    };
    // In the sequences 34 selects blue, 1 bold, 4 underline and 0 resets; a face joins the colour
    // after a semicolon, as in 34;1.
    Case cases[] = {
        {ColorPrint(false, P::medium), ESC + "[34mabc " + ESC + "[0m\n"},
        {ColorPrint(false, P::medium, PrintQZ::faceBold), ESC + "[34;1mabc " + ESC + "[0m\n"},
        {ColorPrint(false, P::medium, PrintQZ::faceUnderline), ESC + "[34;4mabc " + ESC + "[0m\n"},
    };
    for (auto& c : cases) {
        cap.clear();
        c.channel.blue("abc");
        ASSERT_EQ(cap.lines().size(), 1u);
        EXPECT_EQ(cap.lines()[0], c.expected);
    }
    cap.clear();
    // Every argument is followed by a blank, the last one too, and a bool is spelled True.
    ColorPrint(false, P::medium).red("a", 1, 2.5, true);
    EXPECT_EQ(cap.all(), ESC + "[31ma 1 2.5 True " + ESC + "[0m\n");
}

TEST(PrintQZ, PrefixAndSuffix) {
    PrintCapture cap;
    // The prefix touches the first argument, while the suffix follows the blank after the last
    // one; both stay inside the coloured span.
    PrintQZ(PrintQZ::green, PrintQZ::faceItalic, P::medium, "<", ">").pr({"x", "y"});
    EXPECT_EQ(cap.all(), ESC + "[32;3m<x y >" + ESC + "[0m\n");
}

TEST(PrintQZ, ThresholdDecidesWhatPrints) {
    struct Case {
        P threshold;
        P channel;
        bool prints;
    };
    // A channel prints when its priority reaches the threshold, equality included (veryLow at
    // veryLow). The two ends are special: a never channel stays silent at the lowest threshold,
    // and the always threshold silences even an always channel.
    const Case cases[] = {{P::veryLow, P::veryLow, true}, {P::veryLow, P::never, false},
                          {P::medium, P::veryLow, false}, {P::medium, P::high, true},
                          {P::always, P::always, false}, {P::always, P::high, false}};
    for (const auto& c : cases) {
        PrintCapture cap(c.threshold);
        ColorPrint(false, c.channel).white("m");
        EXPECT_EQ(!cap.lines().empty(), c.prints)
            << static_cast<int>(c.threshold) << " " << static_cast<int>(c.channel);
    }
}

TEST(PrintQZ, TimedChannelCodes) {
    ColorPrint timed(true, P::medium);
    {
        PrintCapture cap;
        // An origin 10 s back gives a known elapsed time; the pattern takes 10 to 19 s, so a slow
        // machine still passes.
        PrintQZ::setStartTime(PrintQZ::now() - 10.0);
        timed.blue("text first"); // code 0: prefix, no reset
        ASSERT_EQ(cap.lines().size(), 1u);
        EXPECT_TRUE(std::regex_search(cap.lines()[0], std::regex("^\x1b\\[34mDeltat=1[0-9]\\.[0-9]+  --  text first ")))
            << cap.lines()[0];
        // The 5 s margin tells an untouched origin, 10 s old, from one just reset.
        EXPECT_LT(PrintQZ::startTime(), PrintQZ::now() - 5.0);

        cap.clear();
        // The origin is not set again here: it is still the old one, so the check below proves
        // that code 2 moved it.
        timed.blue(2, "no prefix"); // prints without prefix, resets
        EXPECT_EQ(cap.all(), ESC + "[34mno prefix " + ESC + "[0m\n");
        EXPECT_GT(PrintQZ::startTime(), PrintQZ::now() - 5.0);

        cap.clear();
        PrintQZ::setStartTime(PrintQZ::now() - 10.0);
        timed.blue(3, "silent"); // nothing printed, origin reset
        EXPECT_TRUE(cap.lines().empty());
        EXPECT_GT(PrintQZ::startTime(), PrintQZ::now() - 5.0);

        cap.clear();
        PrintQZ::setStartTime(PrintQZ::now() - 10.0);
        timed.blue(1, "then reset");
        EXPECT_TRUE(cap.contains("Deltat=1"));
        EXPECT_GT(PrintQZ::startTime(), PrintQZ::now() - 5.0);
    }
    {
        PrintCapture silent(P::always);
        // Kept in a variable because the check below is for exact equality, not a margin.
        const double origin = PrintQZ::now() - 10.0;
        PrintQZ::setStartTime(origin);
        timed.blue(1, "x");
        EXPECT_TRUE(silent.lines().empty());
        EXPECT_EQ(PrintQZ::startTime(), origin) << "a silenced timed print does not reset the origin";
    }
}

TEST(PrintQZ, PrintEvidencedFramesTheMessage) {
    PrintCapture cap;
    PrintQZ().printEvidenced({"hello"});
    const auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 9u);
    const std::string rule = ESC + "[37m" + std::string(20, '*') + " " + ESC + "[0m\n";
    // Four rules on each side leave the message at index 4.
    for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) EXPECT_EQ(lines[i], rule);
    EXPECT_EQ(lines[4], ESC + "[37mhello " + ESC + "[0m\n");
}

TEST(PrintQZ, LinesOfManyThreadsNeverInterleave) {
    PrintCapture cap;
    ColorPrint ch(false, P::medium);
    std::vector<std::thread> threads;
    // The channel is shared by reference, which the joins below keep valid, but `t` is copied
    // because the loop changes it.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&ch, t] {
            for (int i = 0; i < 200; ++i) ch.green("thread", t, "line", i, std::string(50, char('a' + t)));
        });
    for (auto& th : threads) th.join();
    const auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 1600u);
    // The back-reference demands 49 more of the same letter, so a line mixing the text of two
    // threads fails; thread 2 must give fifty c's.
    const std::regex whole("^\x1b\\[32mthread ([0-7]) line [0-9]+ ([a-h])\\2{49} \x1b\\[0m\n$");
    for (const auto& l : lines) ASSERT_TRUE(std::regex_match(l, whole)) << l;
}

TEST(PrintQZ, GuiChannelsAndPrintTypes) {
    GFluxaPrint set;
    EXPECT_EQ(set.channelNames(), QStringList({"Info", "Time", "Error", "IOError", "Process", "Callback", "TABparDiff",
                                               "PlotTime", "Coding"}));
    EXPECT_TRUE(set.Time.flagTime());
    EXPECT_EQ(set.Time.faceStd(), PrintQZ::faceUnderline);
    EXPECT_EQ(set.Error.faceStd(), PrintQZ::faceBold);
    EXPECT_TRUE(set.PlotTime.flagFullDebug());
    EXPECT_TRUE(set.Coding.flagFullDebug());
    EXPECT_EQ(set.Coding.prio(), P::never);
    const ValueMap types = printTypesOf(set);
    ASSERT_EQ(types.size(), 9u);
    // Only Info and Error start switched on.
    for (const auto& [name, on] : types)
        EXPECT_EQ(on.toBool(), name.text() == "Info" || name.text() == "Error") << name.text().toStdString();

    CalibPrint cal;
    EXPECT_EQ(cal.channelNames(), QStringList({"General", "Info", "Time", "Error", "Process", "Callback", "Geometry"}));
    EXPECT_TRUE(cal.Geometry.flagFullDebug());
}

TEST(PrintQZ, ActivateFlagDebugSetsTheThreshold) {
    // The threshold is shared state, so it is saved here and put back at the end for the tests
    // that follow.
    const P old = PrintQZ::threshold();
    activateFlagDebug(true);
    EXPECT_TRUE(flagDebug());
    EXPECT_EQ(PrintQZ::threshold(), P::veryLow);
    activateFlagDebug(false);
    EXPECT_FALSE(flagDebug());
    EXPECT_EQ(PrintQZ::threshold(), P::always);
    EXPECT_EQ(basefold(), "./");
    // Normal mode is silent, but the switches still say Info and Error are on.
    const ValueMap types = printTypesOf(pri);
    EXPECT_TRUE(types.at("Info").toBool());
    EXPECT_TRUE(types.at("Error").toBool());
    PrintQZ::setThreshold(old);
}
} // namespace
