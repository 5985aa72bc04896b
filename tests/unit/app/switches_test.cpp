/*
 * Table-driven tests pin down how ReadSwitches turns a list of command-line parameters into the
 * Switches flags and the preset target address, and what Render() passes on from them. Each
 * SwitchCase row gives the parameters and the expected result. The one parametrized test compares
 * every field, then the three flags that Render() copies. A separate test calls FindCmdLineSwitch
 * directly to fix its matching rule: one switch character, then the exact name in any case.
 */
#include "app/switches.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

namespace pondrel {
namespace {

// One command line and what ReadSwitches must make of it; name becomes the generated test name
// through CaseName.
struct SwitchCase {
    const char* name;
    Parameters parameters;
    // Expected values of NoTimeout, BlackOnWhite, WhiteOnBlack and ZoneMode, in the order the rows
    // list them.
    bool noTimeout, blackOnWhite, whiteOnBlack, zoneMode;
    std::string preset;
};

class ReadSwitchesTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(ReadSwitchesTest, ReadsFlagsAndPreset) {
    const SwitchCase& c = GetParam();
    const Switches s = ReadSwitches(c.parameters);
    EXPECT_EQ(s.NoTimeout, c.noTimeout);
    EXPECT_EQ(s.BlackOnWhite, c.blackOnWhite);
    EXPECT_EQ(s.WhiteOnBlack, c.whiteOnBlack);
    EXPECT_EQ(s.ZoneMode, c.zoneMode);
    EXPECT_EQ(s.PresetTargetAddress, c.preset);
    // What the renderer and the screenshot are handed.
    const RenderSwitches render = s.Render();
    // Only the three flags are compared here; ZoneMode and the preset address are not part of what
    // this test checks on the rendered switches.
    EXPECT_EQ(render.NoTimeout, c.noTimeout);
    EXPECT_EQ(render.BlackOnWhite, c.blackOnWhite);
    EXPECT_EQ(render.WhiteOnBlack, c.whiteOnBlack);
}

// Rules the rows fix: -wb beats -bw in either order, so -wb wins over -bw; case is ignored in
// names but the /ip= value keeps its case; a value or a second dash makes a flag unknown; /ip=
// counts only after a slash; a bare word such as zone is ignored; the last /ip= wins.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ReadSwitchesTest,
    ::testing::Values(
        SwitchCase{"NoParameters", {}, false, false, false, false, ""},
        SwitchCase{"BwAndWb", {"-bw", "-wb"}, false, false, true, false, ""},
        SwitchCase{"WbFirstInCapitals", {"/WB", "-bw"}, false, false, true, false, ""},
        SwitchCase{"WbAlone", {"-wb"}, false, false, true, false, ""},
        SwitchCase{"BwAlone", {"-bw"}, false, true, false, false, ""},
        SwitchCase{"NoTimeoutMixedCase", {"-NoTimeOut"}, true, false, false, false, ""},
        SwitchCase{"NoTimeoutWithValueOrDoubleDash",
                   {"-notimeout=1", "--notimeout"},
                   false,
                   false,
                   false,
                   false,
                   ""},
        SwitchCase{"ZoneWithSlash", {"/ZONE"}, false, false, false, true, ""},
        SwitchCase{"ZoneWithoutSwitchCharacter", {"zone"}, false, false, false, false, ""},
        SwitchCase{"LastIpWinsAndKeepsItsCase",
                   {"/ip=10.1.2.3", "/IP=Abc"},
                   false,
                   false,
                   false,
                   false,
                   "Abc"},
        SwitchCase{"IpMixedCase", {"/Ip=10.1.2.3"}, false, false, false, false, "10.1.2.3"},
        SwitchCase{
            "IpNeedsTheSlash", {"-ip=10.1.2.3", "ip=10.1.2.3"}, false, false, false, false, ""},
        SwitchCase{"IpEmpty", {"/ip="}, false, false, false, false, ""},
        SwitchCase{"EverythingAtOnce",
                   {"x", "/notimeout", "-Bw", "/zone", "/ip=a b"},
                   true,
                   true,
                   false,
                   true,
                   "a b"}),
    pondrel::testing::CaseName{});

// A parameter matches only as one leading - or / followed by the whole name, compared without
// case; a longer name, a double dash, an =value, the bare name, an empty string and a lone dash
// all fail.
TEST(FindCmdLineSwitchTest, AcceptsOneSwitchCharacterAndTheExactName) {
    const std::pair<const char*, bool> cases[] = {
        {"-ENU", true},    {"/Enu", true}, {"-enu", true}, {"-enus", false}, {"--enu", false},
        {"-enu=1", false}, {"enu", false}, {"", false},    {"-", false},
    };
    for (const auto& [parameter, present] : cases) {
        // Streaming the parameter names the failing row, since the loop gives every case the same
        // test name.
        EXPECT_EQ(FindCmdLineSwitch({parameter}, "enu"), present) << parameter;
    }
}

} // namespace
} // namespace pondrel
