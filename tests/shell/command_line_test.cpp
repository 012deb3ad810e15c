/*
 * Fixes with tables how program arguments are read: the conversion of numbers, the raising of
 * letters and the start flags that a whole command line yields. The port comes first and an
 * optional mode word second, and the mode counts only after a valid port. A lone restart word is
 * the exception, as it stands in the port's place.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace isp {
namespace {

TEST(CommandLine, ConvertsIntegersLikeThePlatformConversion) {
    struct Case {
        std::string text;
        bool ok;
        int32_t value;
    };
    // Blanks may lead but not follow. A $ after the optional sign means hexadecimal, so -$10 is
    // -16. The limits are those of int32_t: -2147483648 converts, while 2147483648 is refused.
    const std::vector<Case> cases = {
        {"3", true, 3},
        {"  3", true, 3},
        {"+3", true, 3},
        {"-3", true, -3},
        {"$1F", true, 31},
        {"-$10", true, -16},
        {"0003", true, 3},
        {"3 ", false, 0},
        {"COM3", false, 0},
        {"", false, 0},
        {"$", false, 0},
        {"-", false, 0},
        {"3x", false, 0},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        int32_t value = 0;
        EXPECT_EQ(ConvertInteger(c.text, value), c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(CommandLine, UpperCopyRaisesOnlyAsciiLetters) {
    // The byte 0xe9 lies outside ASCII and must stay as it is, while the z after it is still
    // raised.
    EXPECT_EQ(UpperCopy("fullAuto-1\xe9z"), "FULLAUTO-1\xe9Z");
}

TEST(CommandLine, WhatEachCommandLineStarts) {
    struct Case {
        std::vector<std::string> args;
        bool portGiven, startRun, autoMode, fullAuto, restoreDefaults, endOnLoadFailure;
    };
    // Ports run from 1 to 256. A bad port leaves every flag false, whatever follows. An unknown
    // mode or an extra argument keeps the port but stops the run and drops the mode's flags, so a
    // mistyped mode does not start an attended run instead.
    const std::vector<Case> cases = {
        {{}, false, false, false, false, false, false},
        {{"3"}, true, true, false, false, false, false},
        {{"256"}, true, true, false, false, false, false},
        {{"1"}, true, true, false, false, false, false},
        {{"0"}, false, false, false, false, false, false},
        {{"257"}, false, false, false, false, false, false},
        {{"COM3"}, false, false, false, false, false, false},
        {{"3", "AUTO"}, true, true, true, false, false, false},
        {{"3", "auto"}, true, true, true, false, false, false},
        {{"3", "FULLAUTO"}, true, true, true, true, false, true},
        {{"3", "AutoDefault"}, true, true, true, false, true, false},
        {{"3", "FULLAUTODEFAULT"}, true, true, true, true, true, true},
        {{"3", "AUTOX"}, true, false, false, false, false, false},
        {{"3", "AUTO", "X"}, true, false, false, false, false, false},
        {{"3", "FULLAUTO", "X"}, true, false, false, false, false, false},
        {{"0", "FULLAUTO"}, false, false, false, false, false, false},
        {{"OVERWRITE"}, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const auto& a : c.args) name += a + " ";
        CommandLine cl = ParseCommandLine(c.args);
        EXPECT_EQ(cl.portGiven, c.portGiven) << name;
        EXPECT_EQ(cl.startRun, c.startRun) << name;
        EXPECT_EQ(cl.unattended, c.autoMode) << name;
        EXPECT_EQ(cl.fullAuto, c.fullAuto) << name;
        EXPECT_EQ(cl.restoreDefaults, c.restoreDefaults) << name;
        EXPECT_EQ(cl.endOnLoadFailure, c.endOnLoadFailure) << name;
    }
    // 0A in hexadecimal is 10, so the port argument takes the same $ form as the conversion above.
    EXPECT_EQ(PortName(ParseCommandLine({"$0A"}).portNumber), "COM10");
    EXPECT_TRUE(ParseCommandLine({"rst"}).restartOnly);
    EXPECT_FALSE(ParseCommandLine({"rst", "x"}).restartOnly);
}

}  // namespace
}  // namespace isp
