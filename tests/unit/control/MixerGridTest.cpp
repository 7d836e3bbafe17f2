// The input mixer's rules: rows per source, what a cell shows, what its edits store
// and send (the enable box following the level), typed and stepped levels, and the
// arrow-key ring over the cells.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "control/MixerGrid.h"

namespace kavelo {
namespace {

// Checks MixerGrid, a view over one source of a DspState that the grid also edits in place. Per
// source, the state keeps a routing bitmask for each output (inputs[source][output], one bit per
// input) and a level for each input and output (inputMixVolume[source][input][output]); a cell is
// addressed as {output, input}. Each edit writes the state and returns the commands to send with
// the view the cell should then show, and the tests check both against each other. Typed and
// stepped levels are read through helpers, and FocusNeighbour walks the shown cells as a ring.
struct RowsCase {
    int source;
    std::vector<std::string> titles;
    int height100;  // client height of a 600-pixel layout at 100 %
    int height150;
};

void PrintTo(const RowsCase& c, std::ostream* os) { *os << "source " << c.source; }

class MixerRows : public ::testing::TestWithParam<RowsCase> {};

// Rows, the gaps between them and cells exist only for the source's channels; titles add L and R
// for a two-channel source and 1-based numbers otherwise, and output 7 is the last valid index.
TEST_P(MixerRows, RowsTitlesAndHeightFollowTheSource) {
    const RowsCase& c = GetParam();
    DspState s;
    const MixerGrid grid(s, c.source);
    const int n = static_cast<int>(c.titles.size());
    EXPECT_EQ(grid.ChannelCount(), n);
    for (int i = 0; i < kMixerRows; ++i) {
        EXPECT_EQ(grid.RowShown(i), i < n) << i;
        EXPECT_EQ(grid.GapShown(i), i < n - 1) << i;
        EXPECT_EQ(grid.RowTitle("Src", i), i < n ? c.titles[i] : "") << i;
        EXPECT_EQ(grid.HasCell({7, i}), i < n) << i;
    }
    EXPECT_FALSE(grid.HasCell({8, 0}));
    EXPECT_FALSE(grid.HasCell({-1, 0}));
    // In these cases the height at 100 % is 102 plus 83 per row (2 rows give 268, 6 rows 600), and
    // 150 % scales it by 1.5.
    EXPECT_EQ(MixerGrid::ClientHeight(600, n, 100), c.height100);
    EXPECT_EQ(MixerGrid::ClientHeight(600, n, 150), c.height150);
}

// Sources outside the table, -1 included, behave like a source without channels instead of
// failing.
INSTANTIATE_TEST_SUITE_P(
    Sources, MixerRows,
    ::testing::Values(RowsCase{0, {"Src L", "Src R"}, 268, 402},
                      RowsCase{6, {"Src L", "Src R"}, 268, 402},
                      RowsCase{5, {"Src1", "Src2", "Src3", "Src4", "Src5", "Src6"}, 600, 900},
                      RowsCase{1, {}, 102, 153},  // a source without channels
                      RowsCase{9, {}, 102, 153},  // outside the source table
                      RowsCase{-1, {}, 102, 153}));

TEST(MixerCells, OpenShowingTheLevelOfRoutedInputsOnly) {
    DspState s;
    // Bit 2 routes input 2 to output 3; input 1 has a level and a phase but no route.
    s.inputs[5][3] = 0b000100;
    s.inputMixVolume[5][2][3] = 40;
    s.inputMixVolume[5][1][3] = 70;
    s.inputMixPhase[5][1][3] = 1;
    const MixerGrid grid(s, 5);
    // An unrouted cell shows as disabled at level 0 while its stored 70 stays, and the phase box
    // follows the stored phase whether or not the input is routed.
    EXPECT_EQ(grid.CellView({3, 2}), (MixerCellView{true, 40}));
    EXPECT_EQ(grid.CellView({3, 1}), (MixerCellView{false, 0}));
    EXPECT_EQ(s.inputMixVolume[5][1][3], 70);  // kept, only not shown
    EXPECT_TRUE(grid.PhaseSelected({3, 1}));
    EXPECT_FALSE(grid.PhaseSelected({3, 2}));
}

TEST(MixerCells, CrossSourceControlsShowTheStoredRow) {
    DspState s;
    // The tag is the stored cross source and channel as two two-digit fields, so source 2, channel
    // 1 reads "0201"; the default state's first row reads "0900".
    EXPECT_EQ(MixerGrid(s, 5).CrossSourceTag(0), "0900");
    s.crossSource[5][4] = 2;
    s.crossChannel[5][4] = 1;
    s.crossGain[5][4] = -6;
    const MixerGrid grid(s, 5);
    EXPECT_EQ(grid.CrossSourceTag(4), "0201");
    EXPECT_EQ(grid.CrossSourceGain(4), -6);
    // A source outside the table yields an empty tag and a zero gain.
    EXPECT_EQ(MixerGrid(s, 9).CrossSourceTag(0), "");
    EXPECT_EQ(MixerGrid(s, 9).CrossSourceGain(0), 0);
}

// ---- edits

enum class Action { Enable, Disable, SliderLevel, TypedLevel, CommittedLevel };
// Marks the routing command's place in a case's sent list; no level in these cases is negative.
constexpr int kRoute = -1;

struct EditCase {
    const char* name;
    bool routed;  // the input starts routed, its box selected
    int stored;   // the level stored before
    Action action;
    int level;              // for the level actions
    std::vector<int> sent;  // levels sent, in order; kRoute: the output's routing mask
    MixerCellView view;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class MixerEdits : public ::testing::TestWithParam<EditCase> {};

// Cell {6, 1} is input 1 of output 6 in source 3; input 0 stays routed throughout, so the masks
// 0b01 and 0b11 differ only in the edited input's bit.
TEST_P(MixerEdits, StoreSendAndKeepTheBoxConsistent) {
    const EditCase& c = GetParam();
    DspState s;
    const MixerCell cell{6, 1};
    s.inputs[3][6] = c.routed ? 0b11 : 0b01;
    s.inputMixVolume[3][1][6] = c.stored;
    const DspState before = s;
    MixerGrid grid(s, 3);
    MixerEdit edit;
    switch (c.action) {
        case Action::Enable:
        case Action::Disable:
            edit = grid.SetEnabled(cell, c.action == Action::Enable);
            break;
        case Action::CommittedLevel:
            edit = grid.CommitLevel(cell, c.level, c.routed);
            break;
        case Action::SliderLevel:
        case Action::TypedLevel:
            // The routed flag is what the caller's box shows; LevelFrom tells a slider level from
            // a typed one.
            edit = grid.SetLevel(cell, c.level, c.routed,
                                 c.action == Action::SliderLevel ? MixerGrid::LevelFrom::Slider
                                                                 : MixerGrid::LevelFrom::Edit);
            break;
    }
    DspCommands want;
    // The routing command carries the output's whole new mask, which must match the enabled state
    // the edit ends with.
    const int mask = c.view.enabled ? 0b11 : 0b01;
    for (int level : c.sent) {
        if (level == kRoute)
            want.push_back(MixCmd{3, 6, mask});
        else
            want.push_back(InputMixTrimCmd{3, 1, 6, level});
    }
    ASSERT_EQ(edit.commands.size(), want.size()) << ::testing::PrintToString(edit.commands);
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(edit.commands[i], want[i]) << i;
    EXPECT_EQ(edit.view, c.view);
    // A commit that changes nothing leaves the stored level, shown or not.
    const bool unchanged = c.action == Action::CommittedLevel && c.sent.empty();
    // Except for a commit that changes nothing, the stored level always ends equal to what the
    // cell now shows, including the 0 written when an input is turned off.
    EXPECT_EQ(s.inputMixVolume[3][1][6], unchanged ? c.stored : c.view.level);
    EXPECT_EQ(s.inputs[3][6], c.view.enabled ? 0b11 : 0b01);
    // Nothing else of the model moves: other inputs, outputs and sources.
    s.inputMixVolume[3][1][6] = before.inputMixVolume[3][1][6];
    s.inputs[3][6] = before.inputs[3][6];
    EXPECT_EQ(s.inputs, before.inputs);
    EXPECT_EQ(s.inputMixVolume, before.inputMixVolume);
}

// The command order is part of the rule: a level on an unrouted input is sent before its route,
// turning a routed input off sends the route then 0, and a typed 0 on a routed input sends 0, the
// route and 0 again. Enabling a silent input raises it to 100, while a stored 40 is kept; a 0 on
// an unrouted input still stores 0 over its 40.
INSTANTIATE_TEST_SUITE_P(
    Cases, MixerEdits,
    ::testing::Values(
        EditCase{"enable_silent_input_raises_it",
                 false,
                 0,
                 Action::Enable,
                 0,
                 {kRoute, 100},
                 {true, 100}},
        EditCase{"enable_keeps_a_stored_level", false, 40, Action::Enable, 0, {kRoute}, {true, 40}},
        EditCase{"disable_sends_zero", true, 40, Action::Disable, 0, {kRoute, 0}, {false, 0}},
        EditCase{
            "zero_on_routed_unroutes", true, 40, Action::TypedLevel, 0, {0, kRoute, 0}, {false, 0}},
        EditCase{
            "level_on_unrouted_routes", false, 0, Action::TypedLevel, 55, {55, kRoute}, {true, 55}},
        EditCase{"slider_level_on_unrouted_routes",
                 false,
                 30,
                 Action::SliderLevel,
                 12,
                 {12, kRoute},
                 {true, 12}},
        EditCase{"level_on_routed", true, 40, Action::SliderLevel, 30, {30}, {true, 30}},
        EditCase{"zero_on_unrouted", false, 40, Action::TypedLevel, 0, {0}, {false, 0}},
        // A commit of the level the cell shows sends nothing: an unrouted cell shows 0
        // and keeps its stored level.
        EditCase{
            "commit_unchanged_on_unrouted", false, 40, Action::CommittedLevel, 0, {}, {false, 0}},
        EditCase{
            "commit_unchanged_on_routed", true, 40, Action::CommittedLevel, 40, {}, {true, 40}},
        EditCase{"commit_changed", true, 40, Action::CommittedLevel, 41, {41}, {true, 41}}),
    [](const auto& info) { return std::string(info.param.name); });

// An input beyond the source's two channels, output 8, and any cell of a source without channels
// all yield no commands and leave the state untouched.
TEST(MixerEditsOutside, CellsBeyondTheSourceChangeNothing) {
    DspState s;
    const DspState before = s;
    MixerGrid grid(s, 3);  // two channels
    EXPECT_TRUE(grid.SetEnabled({0, 2}, true).commands.empty());
    EXPECT_TRUE(grid.SetLevel({8, 0}, 50, false, MixerGrid::LevelFrom::Slider).commands.empty());
    MixerGrid none(s, 1);
    EXPECT_TRUE(none.SetEnabled({0, 0}, true).commands.empty());
    EXPECT_EQ(s.inputs, before.inputs);
    EXPECT_EQ(s.inputMixVolume, before.inputMixVolume);
}

// Text is read with a decimal comma and rounded ("2,5" to 3, "2,4" to 2), then clamped into 0 to
// 100 with the flag set; trailing text or no digits give no level.
TEST(MixerLevels, TypedTextIsReadAndClamped) {
    struct Case {
        const char* text;
        std::optional<int> level;  // none: no number, nothing changes
        bool clamped;
    };
    const Case cases[] = {{"42", 42, false},         {"abc", std::nullopt, false},
                          {"", std::nullopt, false}, {"7x", std::nullopt, false},
                          {"2,5", 3, false},         {"2,4", 2, false},
                          {"100", 100, false},       {"150", 100, true},
                          {"-5", 0, true},           {"99999999999", 100, true}};
    for (const Case& c : cases) {
        // Whenever a number is expected, the flag starts opposite to the expected result, so the
        // check proves TypedLevel writes it; for text without a number it starts false and must
        // stay false.
        bool clamped = c.level && !c.clamped;  // a number must set it
        EXPECT_EQ(MixerGrid::TypedLevel(c.text, &clamped), c.level) << c.text;
        EXPECT_EQ(clamped, c.clamped) << c.text;
    }
}

// What the window does with typed text: above the range is taken as the top
// level and said; a negative number is refused like text, so a slipped sign
// never takes an input out of the mix.
TEST(MixerLevels, TypedTextVerdicts) {
    using T = MixerGrid::Typed;
    struct Case {
        const char* text;
        T verdict;
        int level;
    };
    const Case cases[] = {
        {"42", T::Level, 42},         {"0", T::Level, 0},     {"100", T::Level, 100},
        {"7 %", T::Level, 7},         {"-0", T::Level, 0},    {"150", T::ClampedHigh, 100},
        {"1e9", T::ClampedHigh, 100}, {"-5", T::Negative, 0}, {"-0.5", T::Negative, 0},
        {"abc", T::NotANumber, 0},    {"", T::NotANumber, 0}, {"  ", T::NotANumber, 0},
    };
    for (const Case& c : cases) {
        // A trailing percent sign is accepted, "-0" counts as 0, and any other negative value,
        // even -0.5, is refused as Negative rather than clamped.
        const MixerGrid::TypedResult r = MixerGrid::ReadTypedLevel(c.text);
        EXPECT_EQ(r.verdict, c.verdict) << c.text;
        EXPECT_EQ(r.level, c.level) << c.text;
    }
}

TEST(MixerLevels, StepsStopAtTheRange) {
    DspState s;
    const MixerGrid grid(s, 5);
    // Each step moves by one and stops at kMixerLevelMax or kMixerLevelMin instead of passing it.
    EXPECT_EQ(grid.SteppedLevel({0, 0}, 50, true), 51);
    EXPECT_EQ(grid.SteppedLevel({0, 0}, 50, false), 49);
    EXPECT_EQ(grid.SteppedLevel({0, 0}, kMixerLevelMax, true), kMixerLevelMax);
    EXPECT_EQ(grid.SteppedLevel({0, 0}, kMixerLevelMin, false), kMixerLevelMin);
}

// ---- focus ring

struct RingCase {
    int source;
    MixerCell from;
    bool right;
    MixerCell to;
};

void PrintTo(const RingCase& c, std::ostream* os) {
    *os << "source " << c.source << " (" << c.from.output << "," << c.from.input << ")"
        << (c.right ? " right" : " left");
}

class MixerRing : public ::testing::TestWithParam<RingCase> {};

// The ring walks outputs 0 to 7 along one input's row, then moves to the next input, and from the
// last cell of the last row back to {0, 0}; stepping left reverses this.
TEST_P(MixerRing, ArrowsWalkTheShownCells) {
    const RingCase& c = GetParam();
    DspState s;
    const auto to = MixerGrid(s, c.source).FocusNeighbour(c.from, c.right);
    ASSERT_TRUE(to.has_value());
    EXPECT_EQ(*to, c.to) << to->output << "," << to->input;
}

// Source 5 has six rows, so {7, 5} is its last cell; source 3 has two, so {7, 1} wraps to {0, 0}.
INSTANTIATE_TEST_SUITE_P(
    Table, MixerRing,
    ::testing::Values(RingCase{5, {3, 2}, true, {4, 2}}, RingCase{5, {3, 2}, false, {2, 2}},
                      RingCase{5, {7, 2}, true, {0, 3}}, RingCase{5, {0, 3}, false, {7, 2}},
                      RingCase{5, {7, 5}, true, {0, 0}}, RingCase{5, {0, 0}, false, {7, 5}},
                      RingCase{3, {7, 0}, true, {0, 1}}, RingCase{3, {7, 1}, true, {0, 0}},
                      RingCase{3, {0, 0}, false, {7, 1}}));

// With no rows there is no cell to go to, so FocusNeighbour returns no value.
TEST(MixerRingEmpty, ASourceWithoutRowsHasNoTarget) {
    DspState s;
    EXPECT_FALSE(MixerGrid(s, 1).FocusNeighbour({0, 0}, true).has_value());
}

}  // namespace
}  // namespace kavelo
