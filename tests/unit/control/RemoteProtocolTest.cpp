/*
 * Tests the remote protocol's text form and the tool's command words. A request (demo flag,
 * folder, arguments) is encoded, fed to a RemoteMessageReader that answers NeedMore, Complete or
 * Error as bytes arrive, then decoded back; a reply with an exit code and two texts makes the same
 * round trip. Table rows check that the reader refuses messages that are too long or have text
 * after them, and that both decoders refuse malformed text with a non-empty reason. The demo and
 * USB endpoints must differ, and ParseRemoteCommand must turn words into a kind, number and
 * optional name, or into an exit code and message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/RemoteCommand.h"
#include "control/RemoteProtocol.h"

namespace kavelo {
namespace {

using State = RemoteMessageReader::State;

TEST(RemoteProtocol, RequestsAndRepliesSurviveTheirTrip) {
    RemoteRequest request;
    request.demo = true;
    // The folder mixes non-ASCII text, a backslash, a newline and a carriage return, so the round
    // trip only passes if escaping keeps each of them from splitting or ending a line.
    request.folder = "/home/ü ser/dir\\with\nbreak\r";
    // The empty argument and the one holding a newline must come back unchanged and in their place
    // in the list.
    request.args = {"scene", "save", "6", "--name", "From\\CLI", "", "a\nb"};
    const std::string text = EncodeRemoteRequest(request);
    RemoteMessageReader reader(kRemoteMaxRequestBytes);
    // Byte by byte: a message is whole only at its last line.
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Feeding one byte per call checks that the reader keeps partial lines between calls; a
        // Complete before the last byte would cut the message short, and the streamed i names the
        // byte where that happened.
        ASSERT_EQ(reader.Feed(&text[i], 1),
                  i + 1 == text.size() ? State::Complete : State::NeedMore)
            << i;
    }
    RemoteRequest back;
    std::string error;
    ASSERT_TRUE(DecodeRemoteRequest(reader.Text(), back, error)) << error;
    EXPECT_TRUE(back.demo);
    EXPECT_EQ(back.folder, request.folder);
    EXPECT_EQ(back.args, request.args);

    // Both texts end in a newline and the error text holds a backslash, so trailing breaks and
    // escapes must survive decoding.
    RemoteReply reply{4, "line 1\nline 2\n", "kavelo-cli: no\\way\n"};
    RemoteReply replyBack;
    ASSERT_TRUE(DecodeRemoteReply(EncodeRemoteReply(reply), replyBack, error)) << error;
    EXPECT_EQ(replyBack.exitCode, 4);
    EXPECT_EQ(replyBack.out, reply.out);
    EXPECT_EQ(replyBack.err, reply.err);
}

TEST(RemoteProtocol, TheReaderRefusesOversizedAndTrailingText) {
    const std::string whole = "kavelo-remote 1\narg x\nend\n";
    struct Row {
        const char* what;
        std::vector<std::string> chunks;
        std::size_t max;
        State state;
    };
    // The two limit rows show the limit is inclusive: a maximum equal to the message length
    // completes, one byte less is an Error. Only a line that is exactly "end" finishes a message,
    // and any byte after it fails, whether in the same chunk or a later one.
    const Row rows[] = {
        {"whole", {whole}, 100, State::Complete},
        {"exactly the limit", {whole}, whole.size(), State::Complete},
        {"one byte over", {whole}, whole.size() - 1, State::Error},
        {"never ends", {"kavelo-remote 1\n", std::string(200, 'a')}, 100, State::Error},
        {"a second message behind", {whole + "kavelo-remote 1\n"}, 100, State::Error},
        {"more after completion", {whole, "x"}, 100, State::Error},
        {"end inside a line is no end", {"kavelo-remote 1\narg end\n"}, 100, State::NeedMore},
        {"no line break yet", {"kavelo-remote 1\nend"}, 100, State::NeedMore},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        RemoteMessageReader reader(r.max);
        State s = State::NeedMore;
        // Only the state after the last chunk is kept and compared; earlier states are
        // overwritten.
        for (const std::string& c : r.chunks) s = reader.Feed(c.data(), c.size());
        EXPECT_EQ(s, r.state);
        // Each Error must come with a reason.
        if (s == State::Error) EXPECT_FALSE(reader.Error().empty());
    }
}

TEST(RemoteProtocol, MalformedRequestsAreRefusedWithAReason) {
    const std::string head = "kavelo-remote 1\n";
    const std::string good = head + "amplifier demo\nfolder /x\narg info\nend\n";
    std::string manyArgs = head + "amplifier usb\nfolder /\n";
    // The loop runs kRemoteMaxArguments + 1 times, giving one argument more than the limit.
    for (std::size_t i = 0; i <= kRemoteMaxArguments; ++i) manyArgs += "arg a\n";
    manyArgs += "end\n";
    struct Row {
        const char* what;
        std::string text;
        bool ok;
    };
    const Row rows[] = {
        {"good", good, true},
        {"another protocol", "kavelo-remote 2\namplifier demo\nfolder /x\narg info\nend\n", false},
        {"no header", "amplifier demo\nfolder /x\narg info\nend\n", false},
        {"unknown field", head + "amplifier demo\nfolder /x\narg info\nrun rm\nend\n", false},
        {"line without value", head + "amplifier demo\nfolder /x\narg\nend\n", false},
        {"bad escape", head + "amplifier demo\nfolder /x\\q\narg info\nend\n", false},
        {"escape at the end", head + "amplifier demo\nfolder /x\\\narg info\nend\n", false},
        {"no end", head + "amplifier demo\nfolder /x\narg info\n", false},
        {"no command", head + "amplifier demo\nfolder /x\nend\n", false},
        {"no folder", head + "amplifier demo\narg info\nend\n", false},
        {"amplifier twice", head + "amplifier demo\namplifier usb\nfolder /\narg i\nend\n", false},
        {"unknown amplifier", head + "amplifier bt\nfolder /\narg info\nend\n", false},
        {"too many arguments", manyArgs, false},
        {"text after the end", good + "arg x\n", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        RemoteRequest request;
        std::string error;
        EXPECT_EQ(DecodeRemoteRequest(r.text, request, error), r.ok);
        // The error text must be empty exactly when decoding succeeds, so a refusal never comes
        // without a reason.
        EXPECT_EQ(error.empty(), r.ok) << error;
    }
}

TEST(RemoteProtocol, MalformedRepliesAreRefused) {
    const std::string head = "kavelo-remote 1\n";
    // Each body is refused for its own reason: an exit line without a number, a number that is not
    // a number, 256, -1, two exit lines, output with no exit line, or an unknown field.
    const char* bad[] = {"exit\n",           "exit x\n", "exit 256\n",      "exit -1\n",
                         "exit 0\nexit 1\n", "out a\n",  "exit 0\nwhat a\n"};
    for (const char* body : bad) {
        SCOPED_TRACE(body);
        RemoteReply reply;
        std::string error;
        // Every body gets the same valid header and end line, so only the body can be at fault.
        EXPECT_FALSE(DecodeRemoteReply(head + body + "end\n", reply, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(RemoteProtocol, EndpointsKeepTheDemoAndUsbApart) {
    const std::string demo = RemoteEndpoint(true);
    const std::string usb = RemoteEndpoint(false);
    EXPECT_NE(demo, usb);
    EXPECT_NE(demo.find("TRQ5.40AMP"), std::string::npos);
    EXPECT_NE(demo.find("demo"), std::string::npos);
    EXPECT_NE(usb.find("usb"), std::string::npos);
}

TEST(RemoteCommandParse, TheToolsWordsAndItsMessages) {
    struct Row {
        std::vector<std::string> words;
        bool ok;
        RemoteCommandKind kind;
        int number;
        const char* name;     // expected --name, or null
        int exitCode;         // when refused
        const char* message;  // part of the refusal
    };
    using K = RemoteCommandKind;
    // Refused rows carry Info, 0 and null only as fillers, because kind, number and name are
    // checked only when parsing succeeds. Refusals of bad usage expect exit code 1, and commands
    // the remote side does not carry out expect 2. Scene numbers must lie in 1 to 10 and be plain
    // decimal, so "0x1" is refused. A name of eight characters is refused.
    const Row rows[] = {
        {{"info"}, true, K::Info, 0, nullptr, 0, ""},
        {{"dump"}, true, K::LiveProfile, 0, nullptr, 0, ""},
        {{"scene", "save", "6", "--name", "FromCLI"}, true, K::SceneSave, 6, "FromCLI", 0, ""},
        {{"scene", "save", "10"}, true, K::SceneSave, 10, nullptr, 0, ""},
        {{"scene", "load", "1"}, true, K::SceneLoad, 1, nullptr, 0, ""},
        {{"scene", "delete", "3"}, true, K::SceneDelete, 3, nullptr, 0, ""},
        {{"source", "0"}, true, K::Source, 0, nullptr, 0, ""},
        {{"volume", "40"}, true, K::Volume, 40, nullptr, 0, ""},
        {{"info", "x"}, false, K::Info, 0, nullptr, 1, "info: unexpected argument x"},
        {{"scene", "save"}, false, K::Info, 0, nullptr, 1, "scene: missing argument"},
        {{"scene", "keep", "1"}, false, K::Info, 0, nullptr, 1, "not keep"},
        {{"scene", "load", "11"}, false, K::Info, 0, nullptr, 1, "1 ... 10"},
        {{"scene", "load", "0x1"}, false, K::Info, 0, nullptr, 1, "1 ... 10"},
        {{"scene", "load", "1", "--name", "A"}, false, K::Info, 0, nullptr, 1, "belongs to save"},
        {{"scene", "save", "1", "--name"}, false, K::Info, 0, nullptr, 1, "needs a value"},
        {{"scene", "save", "1", "--name", "EightChr"}, false, K::Info, 0, nullptr, 1, "1 to 7"},
        {{"scene", "save", "1", "--force"}, false, K::Info, 0, nullptr, 1, "unknown option"},
        {{"source", "9"}, false, K::Info, 0, nullptr, 1, "0 ... 8"},
        {{"volume", "-1"}, false, K::Info, 0, nullptr, 1, "0 ... 40"},
        {{"volume", "20", "30"}, false, K::Info, 0, nullptr, 1, "unexpected argument 30"},
        {{"apply", "x.spf"}, false, K::Info, 0, nullptr, 2, "does not carry out"},
        {{"mem", "read", "0"}, false, K::Info, 0, nullptr, 2, "does not carry out"},
    };
    for (const Row& r : rows) {
        std::string joined;
        for (const auto& w : r.words) joined += w + " ";
        SCOPED_TRACE(joined);
        RemoteCommand command;
        std::string error;
        // The code starts at -1, so a refusal that never sets it cannot match the expected 1 or 2.
        int code = -1;
        // ASSERT stops at the first row whose acceptance differs, before its fields are compared.
        ASSERT_EQ(ParseRemoteCommand(r.words, command, error, code), r.ok) << error;
        if (r.ok) {
            EXPECT_EQ(command.kind, r.kind);
            EXPECT_EQ(command.number, r.number);
            EXPECT_EQ(command.name.has_value(), r.name != nullptr);
            if (r.name && command.name) EXPECT_EQ(*command.name, r.name);
        } else {
            EXPECT_EQ(code, r.exitCode);
            EXPECT_NE(error.find(r.message), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace kavelo
