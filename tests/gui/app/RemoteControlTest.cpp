// kavelo-cli beside the running application: the tool's own dispatch (as its
// main() runs it) talks over a real local socket to the window's door, and
// what it asked shows on the screen, in undo and on the amplifier.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QComboBox>
#include <atomic>
#include <cstring>
#include <sstream>
#include <thread>

#include "CliRemote.h"
#include "RunCli.h"
#include "app/MainWindowFixture.h"
#include "app/RemoteControl.h"
#include "control/SceneNames.h"

namespace kavelo::test {
namespace {

// Exit code and captured output of one tool run; code stays at -1 if the tool's thread never set
// it.
struct ToolRun {
    int code = -1;
    std::string out;
    std::string err;
};

// socketDir holds the door's socket file, and portsOpened counts every attempt the tool makes to
// open an amplifier port, which must stay zero.
class RemoteControlTest : public MainWindowFixture {
protected:
    QTemporaryDir socketDir;
    std::unique_ptr<RemoteControl> door;
    std::string endpoint;
    std::atomic<int> portsOpened{0};

    // The door, which was built on *window, is destroyed before the base fixture's own teardown
    // runs.
    void TearDown() override {
        door.reset();
        MainWindowFixture::TearDown();
    }
    // Must run before Tool or Raw, which both reach the door through endpoint; Listen's error text
    // is printed if it fails.
    void OpenDoor(bool demo = true) {
        Open(true);
        ASSERT_TRUE(Controller().IsConnected());
        door = std::make_unique<RemoteControl>(*window, demo);
        endpoint = (socketDir.path() + QStringLiteral("/door.socket")).toStdString();
        QString error;
        ASSERT_TRUE(door->Listen(error, QString::fromStdString(endpoint))) << error.toStdString();
    }
    // The tool's dispatch on a thread of its own while this (the UI) thread
    // serves the door. It must never open an amplifier of its own.
    ToolRun Tool(const std::vector<std::string>& args) {
        ToolRun run;
        std::atomic<bool> done{false};
        std::thread tool([&] {
            cli::CliEnvironment env;
            // Any request for a port is counted and refused with nullptr, so a tool run that tries
            // to reach an amplifier directly fails the portsOpened check below.
            env.portFactory = [this](bool) -> std::shared_ptr<HidPort> {
                ++portsOpened;
                return nullptr;
            };
            // The tool finds the application only at this test's socket, whatever its search would
            // find elsewhere.
            env.findApplication = [this](bool demo) {
                return cli::FindApplicationAt(endpoint, demo, 20000);
            };
            std::ostringstream out, err;
            run.code = cli::RunCli(args, out, err, env);
            run.out = out.str();
            run.err = err.str();
            done = true;
        });
        // Waits up to 30000 while the door is served here; ended and the zero port count are
        // checked after the join.
        const bool ended = WaitUntil([&] { return done.load(); }, 30000);
        tool.join();
        EXPECT_TRUE(ended);
        EXPECT_EQ(portsOpened.load(), 0);
        return run;
    }
    // Raw bytes to the door, as a broken or hostile client would send them;
    // what came back before the door closed the connection.
    std::string Raw(const std::string& bytes, bool hangUp = false) {
        // Runs the client on its own thread so that the door can answer on this one; a failed
        // connect leaves the reply empty.
        std::string reply;
        std::atomic<bool> done{false};
        std::thread client([&] {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The address is zero-initialised and at most size minus one bytes are copied, so
            // sun_path always keeps its terminating zero.
            std::strncpy(address.sun_path, endpoint.c_str(), sizeof address.sun_path - 1);
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                std::size_t sent = 0;
                // send may take only part of the bytes, so it is repeated until all are sent or it
                // fails; MSG_NOSIGNAL turns a closed connection into an error instead of SIGPIPE.
                while (sent < bytes.size()) {
                    const ssize_t n =
                        send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += static_cast<std::size_t>(n);
                }
                // With hangUp the socket is closed right after sending; otherwise the reply is
                // read until the door closes the connection.
                if (!hangUp) {
                    char buf[4096];
                    ssize_t n;
                    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, n);
                }
            }
            close(fd);
            done = true;
        });
        EXPECT_TRUE(WaitUntil([&] { return done.load(); }, 30000));
        client.join();
        return reply;
    }
};

TEST_F(RemoteControlTest, AVolumeFromTheToolMovesTheSliderReachesTheAmplifierAndCanBeUndone) {
    OpenDoor();
    auto* slider = Control<QAbstractSlider>(QStringLiteral("slider_main_volume"));
    ASSERT_NE(slider, nullptr);
    const int before = slider->value();
    // The slider must start away from 12, so reaching 12 shows that the tool moved it.
    ASSERT_NE(before, 12);
    const std::size_t steps = Controller().UndoSteps();

    const ToolRun run = Tool({"--demo", "volume", "12"});
    EXPECT_EQ(run.code, 0) << run.err;
    // rfind with position 0 is a prefix test: the output must begin with "main volume 12 (".
    EXPECT_EQ(run.out.rfind("main volume 12 (", 0), 0u) << run.out;
    EXPECT_EQ(slider->value(), 12);
    EXPECT_EQ(Controller().Live().mainVolume, 12);
    // The tool's change is exactly one undo step, and undoing it puts the slider back at its
    // earlier value.
    EXPECT_EQ(Controller().UndoSteps(), steps + 1);
    EXPECT_FALSE(AllSetters().empty());
    // The amplifier keeps whole signed dB: position 12 is -15.5 dB.
    EXPECT_EQ(static_cast<std::int8_t>(amp.LiveState().mainVolume), -15);

    Controller().Undo();
    EXPECT_EQ(slider->value(), before);
}

TEST_F(RemoteControlTest, ASceneSavedByTheToolIsTheApplicationsAndTheAmplifiers) {
    OpenDoor();
    const ToolRun saved = Tool({"--demo", "scene", "save", "6", "--name", "FromCLI"});
    EXPECT_EQ(saved.code, 0) << saved.err;
    EXPECT_EQ(saved.out, "saved the live settings as scene 6\n");
    // The application's name table and current scene, as the scene window shows them.
    EXPECT_TRUE(SceneStored(Controller().Model().validScenes, 6));
    // Scene numbers start at 1 while the name table starts at 0, so scene 6's name sits at index
    // 5.
    EXPECT_EQ(SceneNameUnits(Controller().Model().names[5]), u"FromCLI");
    EXPECT_EQ(Controller().CurrentScene(), 6);
    const AmpStoredScene stored = amp.StoredSceneState(6);
    EXPECT_TRUE(stored.valid);
    // Only the first seven bytes of the stored name are compared, the length of "FromCLI".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.name.data()), 7), "FromCLI");

    const ToolRun info = Tool({"--demo", "info"});
    EXPECT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("scene 6: stored, \"FromCLI\""), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("current scene: 6"), std::string::npos) << info.out;

    // The window's rule: one name, one slot.
    const ToolRun twice = Tool({"--demo", "scene", "save", "7", "--name", "FromCLI"});
    // A name already held by another scene is refused with exit code 1, and slot 7 is left
    // unwritten on the amplifier.
    EXPECT_EQ(twice.code, 1);
    EXPECT_NE(twice.err.find("already the name of scene 6"), std::string::npos) << twice.err;
    EXPECT_FALSE(amp.StoredSceneState(7).valid);

    const ToolRun deleted = Tool({"--demo", "scene", "delete", "6"});
    EXPECT_EQ(deleted.code, 0) << deleted.err;
    EXPECT_FALSE(SceneStored(Controller().Model().validScenes, 6));
    EXPECT_FALSE(amp.StoredSceneState(6).valid);
    const ToolRun empty = Tool({"--demo", "scene", "load", "6"});
    // Loading a deleted scene fails with exit code 4 and names the empty slot.
    EXPECT_EQ(empty.code, 4);
    EXPECT_NE(empty.err.find("scene 6 holds no stored settings"), std::string::npos) << empty.err;
}

TEST_F(RemoteControlTest, ReadingCommandsReadTheLiveViewAndOthersAreRefused) {
    OpenDoor();
    Tool({"--demo", "volume", "7"});
    const ToolRun dump = Tool({"--demo", "dump"});
    ASSERT_EQ(dump.code, 0) << dump.err;
    DspState read;
    // The dump is a scene profile; it holds the main volume 7 that the earlier tool call set.
    ASSERT_EQ(ParseSceneProfile(dump.out.data(), dump.out.size(), read), ProfileResult::Ok);
    EXPECT_EQ(read.mainVolume, 7);

    const ToolRun mem = Tool({"--demo", "mem", "write", "0x10", "5"});
    // Direct memory writes are refused with exit code 2 while the application owns the amplifier,
    // and the message names the "DSP Memory" window.
    EXPECT_EQ(mem.code, 2);
    EXPECT_NE(mem.err.find("owns the amplifier"), std::string::npos) << mem.err;
    EXPECT_NE(mem.err.find("DSP Memory"), std::string::npos) << mem.err;
    // 41 is just past the volume range 0 ... 40, so it is a usage error with exit code 1.
    const ToolRun usage = Tool({"--demo", "volume", "41"});
    EXPECT_EQ(usage.code, 1);
    EXPECT_NE(usage.err.find("volume: the position is 0 ... 40"), std::string::npos) << usage.err;
}

TEST_F(RemoteControlTest, ADemoDoorServesNoUsbTool) {
    OpenDoor(true);
    const ToolRun run = Tool({"--device", "info"});
    // A door opened for the demo amplifier refuses a --device request with exit code 2.
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("demo amplifier"), std::string::npos) << run.err;
}

TEST_F(RemoteControlTest, BrokenRequestsGetAnErrorAndLeaveTheDoorWorking) {
    OpenDoor();
    struct Row {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // Each row must still get a well-formed reply with exit code 2 and a reason; the oversized row
    // is kRemoteMaxRequestBytes plus 10 bytes of 'x'.
    const Row rows[] = {
        {"not the protocol", "GET / HTTP/1.0\nend\n", "not a kavelo-remote 1 message"},
        {"unknown field", "kavelo-remote 1\nshell rm -rf\nend\n", "unknown field"},
        {"oversized", std::string(kRemoteMaxRequestBytes + 10, 'x'), "larger than"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string text = Raw(r.bytes);
        RemoteReply reply;
        std::string error;
        ASSERT_TRUE(DecodeRemoteReply(text, reply, error)) << error << ": " << text;
        EXPECT_EQ(reply.exitCode, 2);
        EXPECT_NE(reply.err.find(r.reason), std::string::npos) << reply.err;
    }
    // A client that hangs up halfway through does no harm.
    Raw("kavelo-remote 1\namplifier demo\nfolder /\narg vol", true);
    // After the broken requests and the half-sent one, a normal request must still succeed.
    const ToolRun info = Tool({"--demo", "info"});
    EXPECT_EQ(info.code, 0) << info.err;
}

}  // namespace
}  // namespace kavelo::test
