/*
 * Checks the text that the DSP command builders write to the log. The fixture opens a link over a
 * scripted HID port and starts the log in a file inside a temporary directory. Log() shuts the log
 * down so that everything written so far is in the file, then reads the file back. Each case calls
 * one builder and looks for its expected lines in order, each search starting where the previous
 * match ended. Two further tests check that the lock setter logs nothing and that a merged queued
 * value is reported exactly once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ScriptedHidPort.h"
#include "TempDir.h"
#include "base/Log.h"
#include "device/DeviceLink.h"

// The log lines of the command builders, as service engineers read them. Each
// row's arguments differ from one another, so a value logged in the wrong
// place or taken from the wrong argument fails the row.
namespace kavelo {
namespace {

// lines are fragments searched for in order, so a case may match just part of a line.
struct LogCase {
    const char* name;
    std::function<void(DeviceLink&)> call;
    std::vector<std::string> lines;  // each must appear, in this order
};
// PrintTo makes gtest show the case name instead of the raw bytes of the struct.
void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

// A channel array with every entry set to 1, used as the "on" value.
ChannelArray<std::uint8_t> Ones() {
    ChannelArray<std::uint8_t> a{};
    a.fill(1);
    return a;
}

// Members are built in declaration order, so the port exists before the link that uses it in the
// constructor.
class DspCommandLog : public ::testing::TestWithParam<LogCase> {
protected:
    DspCommandLog() : link(port) {
        // The link is opened in the constructor, before SetUp starts the log.
        link.SetLinkConfig(87, 8, 6, 0, 0);
        link.OpenHIDDevice();
    }
    ~DspCommandLog() override {
        // The link is closed before the log is shut down. Log() may already have shut it down, and
        // this call runs again regardless.
        link.CloseHIDDevice(false);
        LogShutdown();
    }
    // Logging goes to save.log in the temporary directory, so each test reads only its own lines.
    void SetUp() override { ASSERT_TRUE(InitConsoleWindow((logDir.path() / "save.log").string())); }
    std::string Log() {
        // Shutting the log down first makes sure everything already logged is in the file before
        // it is read.
        LogShutdown();
        return ReadWholeFile(logDir.path() / "save.log");
    }

    TempDir logDir;
    test::ScriptedHidPort port;
    DeviceLink link;
};

// Moving at past each match makes the search enforce order: a line found only before an earlier
// line's match fails the case.
TEST_P(DspCommandLog, WritesItsLinesInOrder) {
    GetParam().call(link);
    const std::string log = Log();
    std::size_t at = 0;
    for (const std::string& line : GetParam().lines) {
        const std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
        at = found + line.size();
    }
}

// The last argument names each instance after its case, for example
// Catalogue/DspCommandLog.WritesItsLinesInOrder/Source.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, DspCommandLog,
    ::testing::Values(
        LogCase{"Source",
                [](DeviceLink& l) { l.Source_Switch_Ctrl(0x53, true); },
                {"Source_Switch_Ctrl: source(0x53)\n"}},
        LogCase{"MainVolume",
                [](DeviceLink& l) { l.Main_Volume_Ctrl(-12.5f, true); },
                {"Main_Volume_Ctrl gain:(-12.5) \n"}},
        LogCase{"MuteNow", [](DeviceLink& l) { l.Mute_Ctrl(1, true); }, {"Mute_Ctrl 1\n"}},
        LogCase{"MuteGateClosed",
                [](DeviceLink& l) { l.Mute_Ctrl(0, false); },
                {"Mute_Ctrl 0\n", "Mute_Ctrl free\n"}},
        LogCase{"MuteQueued",
                [](DeviceLink& l) {
                    // The queue is enabled only around the one call, so the builder logs its
                    // enqueue as a success.
                    l.EnableCmdQueue();
                    l.Mute_Ctrl(1, false);
                    l.DisableCmdQueue();
                },
                {"Mute_Ctrl 1\n", "Mute_Ctrl enqueued succeed\n"}},
        LogCase{"Filter",
                [](DeviceLink& l) { l.Filter_Ctrl(2, 1, 3, 2, 1, 80, 4, true); },
                {"Filter_Ctrl scene@(2), source(1), ch(3), iFilter(2), freq(80), slope(4), "
                 "type(1)\n"}},
        LogCase{"Eq",
                [](DeviceLink& l) { l.EQ_Ctrl(6, 1, 3, 5, 1000, 2.5f, -3.5f, true); },
                {"EQ_Ctrl: gain(-3.50) ,freqValue(1000) ,qValue(2.500000) @ band(5) @channel(3) "
                 "@scene(6)\n"}},
        LogCase{"Delay",
                [](DeviceLink& l) {
                    ChannelArray<float> d{};
                    d[2] = 1.25f;
                    d[3] = 2.5f;
                    // Channels 2 through 3 each get their own line, from d[2] and d[3].
                    l.Delay_Ctrl(4, 1, 2, 3, d, true);
                },
                {"Delay_Ctrl: scene(4), channel(2), delay(1.250)\n",
                 "Delay_Ctrl: scene(4), channel(3), delay(2.500)\n"}},
        LogCase{"Trim",
                [](DeviceLink& l) {
                    ChannelArray<float> t{};
                    t[2] = -6.0f;
                    l.Trim_Ctrl(3, 0, 2, 2, t, true);
                },
                {"destch_x = 2, dest_chy = 2\n", "Trim_Ctrl: scene(3), channel(2), trim(-6.00)\n"}},
        LogCase{"ChannelMute",
                [](DeviceLink& l) { l.Mute_Ch_Ctrl(5, 1, 4, 4, Ones(), true); },
                {"Mute_Ch_Ctrl: scene(5), channel(4), mute(1)\n"}},
        LogCase{"Phase",
                [](DeviceLink& l) { l.Phase_Ctrl(6, 1, 3, 3, Ones(), true); },
                {"Phase_Ctrl: scene(6), channel(3), phase(1)\n"}},
        LogCase{"Mix",
                [](DeviceLink& l) {
                    ChannelArray<std::uint16_t> m{};
                    m[4] = 3;
                    // m[4] = 3 is logged in hex as input_ch(0x3) for output channel 4.
                    l.Mix_Ch_Ctrl(2, 5, 4, 4, m, true);
                },
                {"Mix_Ch_Ctrl: scene(2), source(5), output_channel(4), input_ch(0x3)\n"}},
        LogCase{"SpeakerType",
                [](DeviceLink& l) {
                    ChannelArray<std::uint8_t> t{};
                    t[2] = 9;
                    l.CH_Type_Ctrl(7, 1, 2, 2, t, true);
                },
                {"CH_Type_Ctrl scene(7), source(1), ch_x(2), ch_y(2)\n",
                 "CH_Type_Ctrl channel(2) -> t_ch_type(0x9)\n"}},
        LogCase{"Link",
                [](DeviceLink& l) {
                    // Each linked pair is logged on its own line after the count of pairs.
                    l.CH_Link_Ctrl(3, 1, {{0, 1}, {4, 6}}, true);
                },
                {"CH_Link_Ctrl scene(3), link(1), ch_count(2)\n", "from ch(0) to ch(1)\n",
                 "from ch(4) to ch(6)\n"}},
        LogCase{"EqBypass",
                [](DeviceLink& l) { l.PEQ_Bypass_Ctrl(8, 1, 7, 7, Ones(), true); },
                {"PEQ_Bypass_Ctrl: scene(8), channel(7), bypass(1)\n"}},
        LogCase{"EqReset",
                [](DeviceLink& l) {
                    // The reset line is built in pieces: a header, one "ch(n), " per channel, then
                    // the newline.
                    l.PEQ_Reset_Ctrl(9, 1, {1, 5}, true);
                },
                {"PEQ_Reset_Ctrl: scene(9), ch_count(2), ", "ch(1), ", "ch(5), ", "\n"}},
        LogCase{"Calibration",
                [](DeviceLink& l) { l.IRC_Ctrl(1, 0x00FF, 2, true); },
                {"IRC_Ctrl: on(1), ircch=0xff, irc_eqmode = 2, syncMode(1)\n"}},
        LogCase{"CalibrationModule",
                [](DeviceLink& l) { l.IRC_Sel_Test_Module(5, false); },
                {"IRC_Sel_Test_Module: Module(0x5), syncMode(0)\n"}},
        LogCase{"InputMixTrim",
                [](DeviceLink& l) {
                    ChannelArray<std::uint8_t> t{};
                    t[3] = 100;
                    t[4] = 0xF6;
                    // 0xF6 is logged in decimal, as trim(246).
                    l.Input_Mix_Trim_Ctrl(5, 1, 2, 3, 4, t, true);
                },
                {"Input_Mix_Trim_Ctrl: scene(5), source(1), in_channel(2),out_channel(3 to 4), ",
                 "out_ch(3)=trim(100), ", "out_ch(4)=trim(246), ", "\n"}},
        LogCase{"AmpMute",
                [](DeviceLink& l) { l.Amp_Mute_Ctrl(1, true); },
                {"Amp_Mute_Ctrl t_mute(1)\n"}},
        LogCase{"SetMemory",
                [](DeviceLink& l) { l.Set_MemData(0x1234, 1, true); },
                {"Get_MemData: addr(0x00001234), data(0x00000001)\n", "addr 34, 12, 00, 00\n",
                 "data 01, 00, 00, 00\n"}},
        LogCase{"GetMemory",
                [](DeviceLink& l) { l.Get_MemData(0x01020304); },
                {"Get_MemData: addr(0x01020304), data(0x00000000)\n", "addr 04, 03, 02, 01\n",
                 "data 00, 00, 00, 00\n"}},
        LogCase{"GetFilter",
                [](DeviceLink& l) { l.Get_Filter(2, 1, 4, 7); },
                {"Get_Filter: channel(4) to channel(7) @source(1), scene(2)\n"}},
        LogCase{"GetEq",
                [](DeviceLink& l) { l.Get_EQ(4, 1, 2, 8, 15); },
                {"Get_EQ: band(8) band_end(15) @channel(2) @source(1), scene(4)\n"}},
        LogCase{"GetMainVolume", [](DeviceLink& l) { l.Get_Main_Volume(); }, {"Get_Main_Volume\n"}},
        LogCase{"SaveScene",
                [](DeviceLink& l) { l.SaveScene(3, 1); },
                {"SaveScene scene(3) immediately=1\n"}},
        LogCase{"ReadScene",
                [](DeviceLink& l) { l.ReadScene(4, 255); },
                {"ReadScene from scene(4) to scene(255)\n"}},
        LogCase{"DeleteScene", [](DeviceLink& l) { l.DeleteScene(4); }, {"DeleteScene scene(4)\n"}},
        LogCase{"SceneName",
                [](DeviceLink& l) {
                    // The name is logged straight after "(name)" along with its length, 2 for
                    // "AB".
                    l.SetSceneName(2, {'A', 'B'});
                },
                {"SetSceneName scene(2), len(2), (name)AB\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The lock setter is the one builder that writes no line of its own.
TEST_F(DspCommandLog, LockWritesNothing) {
    // Only the lock builder is checked here; nothing in its output may contain "Lock".
    link.CH_Lock_Ctrl(0, 1, true);
    EXPECT_EQ(Log().find("Lock"), std::string::npos);
}

// Every queued value is logged by its builder; one that replaces a queued,
// unsent value of the same setting says so once more.
using QueueLog = DspCommandLog;
TEST_F(QueueLog, AReplacedValueIsLogged) {
    // Holding reads keeps the first EQ command in the worker's hand, so the next two queue behind
    // it.
    port.script.holdReads = true;
    link.EnableCmdQueue();
    ASSERT_TRUE(link.EQ_Ctrl(0, 0, 2, 5, 1000, 2.0f, 1.0f, false));
    ASSERT_TRUE(port.WaitForReads(1, std::chrono::seconds(5)));  // in the worker's hand
    // The second value is queued as new, because the first is already in hand and cannot be
    // merged.
    ASSERT_TRUE(link.EQ_Ctrl(0, 0, 2, 5, 1000, 2.0f, 2.0f, false));
    // The third value has the same setting as the queued second and replaces it, leaving one
    // record.
    ASSERT_TRUE(link.EQ_Ctrl(0, 0, 2, 5, 1000, 2.0f, 3.0f, false));
    EXPECT_EQ(link.QueuedCommandCount(), 1u);
    port.Release();
    ASSERT_TRUE(link.WaitCmdQueueIdle(std::chrono::seconds(5)));
    link.DisableCmdQueue();
    const std::string log = Log();
    const std::string replaced =
        "EnqueueCommand: cmd 0x01 subcmd 0x06 replaces its queued, unsent value";
    std::size_t at = 0;
    // All three builder lines must appear in push order, and the replacement notice must come
    // after them.
    for (const std::string& line : {std::string("EQ_Ctrl: gain(1.00)"),
                                    std::string("EQ_Ctrl: gain(2.00)"),
                                    std::string("EQ_Ctrl: gain(3.00)"), replaced}) {
        const std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
        at = found + line.size();
    }
    // Searching on from the end of the notice finds no second copy, since only one push replaced a
    // queued value.
    EXPECT_EQ(log.find(replaced, at), std::string::npos) << "logged twice";
}

}  // namespace
}  // namespace kavelo
