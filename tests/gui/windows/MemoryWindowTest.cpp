// The DSP memory window as a service user meets it: "debug.ini" present, opened from
// the main window's debug button, reading and writing words of the virtual
// amplifier's memory and remembering its fields in the configuration file.
#include <gtest/gtest.h>

#include <QLabel>
#include <fstream>
#include <ostream>
#include <string>

#include "TempDir.h"
#include "ToolWindowFixture.h"
#include "TracePort.h"
#include "app/ConfigFile.h"
#include "windows/MemWrWnd.h"

namespace kavelo {
namespace {

class Memory : public test::ToolWindowFixture {
protected:
    // The marker makes the debug button visible; the configuration file goes to a
    // folder of the test's own.
    ScopedCurrentDir cwd;
    QByteArray oldConfigHome;
    // A silent amplifier costs a second per request instead of ten, where asked for.
    cli::TracePort shortWaits{amp, nullptr, 1000};
    bool useShortWaits = false;

    void SetUp() override {
        ToolWindowFixture::SetUp();
        if (useShortWaits) port = &shortWaits;
        std::ofstream(cwd.path() / "debug.ini") << "";
        oldConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(cwd.path().string()));
        OpenWith(Defaults(5));
    }
    void TearDown() override {
        ToolWindowFixture::TearDown();
        if (oldConfigHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfigHome);
    }
    void WithMemory(const std::function<void(CMemWrWnd*)>& body) {
        WithModal<CMemWrWnd>(
            [&] {
                QWidget* debug = Control("btn_debug");
                ASSERT_TRUE(debug && !debug->isHidden());
                QTest::mouseClick(debug, Qt::LeftButton);
            },
            body);
    }
    static QString Text(QWidget* memory, const char* name) { return EditIn(memory, name)->text(); }
    static int Key(const char* key) { return ConfigFile().GetInt(key, 12345); }
    // Memory queries (not writes) that reached the amplifier.
    std::size_t MemoryReadsSent() const {
        std::size_t n = 0;
        for (const auto& r : amp.WrittenReports())
            if (r[4] == 0x01 && r[5] == kMemSubcmd && r[6] != 0xBB) ++n;
        return n;
    }
    static QString Status(QWidget* memory) {
        return memory->findChild<QLabel*>("mem_status")->text();
    }
    // Clicks into the field and replaces its text, without Enter (which reads).
    static void Fill(QWidget* memory, const char* name, const QString& text) {
        QLineEdit* edit = EditIn(memory, name);
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
};

TEST_F(Memory, OpensShowingTheRememberedFields) {
    ASSERT_TRUE(ConfigFile().SetInt("mem_addr", 4096));
    ASSERT_TRUE(ConfigFile().SetInt("mem_data", -1));
    WithMemory([&](CMemWrWnd* memory) {
        EXPECT_EQ(memory->objectName(), "memwrwnd");
        EXPECT_EQ(memory->windowTitle(), "DSP Memory");
        EXPECT_EQ(Text(memory, "addr_edit"), "0x00001000");
        EXPECT_EQ(Text(memory, "data_edit"), "0xffffffff");
        ClickIn(memory, "closebtn");
        EXPECT_FALSE(memory->isVisible());
    });
}

struct ReadCase {
    const char* name;
    const char* typed;
    std::uint32_t address;
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.typed; }

class MemoryReads : public Memory, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(MemoryReads, ReadTheWordAtTheTypedAddress) {
    const ReadCase& c = GetParam();
    amp.SetMemoryWord(c.address, 0x12345678);
    WithMemory([&](CMemWrWnd* memory) {
        Fill(memory, "addr_edit", c.typed);
        ClickIn(memory, "read_btn");
        const QString address = QString::asprintf("0x%08x", c.address);
        EXPECT_EQ(Text(memory, "addr_edit"), address);
        // The reply fills both fields and both keys.
        ASSERT_TRUE(test::WaitUntil([&] { return Text(memory, "data_edit") == "0x12345678"; }));
        EXPECT_EQ(Text(memory, "addr_edit"), address);
        EXPECT_EQ(Key("mem_addr"), static_cast<int>(c.address));
        EXPECT_EQ(Key("mem_data"), 0x12345678);
    });
}

INSTANTIATE_TEST_SUITE_P(Entries, MemoryReads,
                         ::testing::Values(ReadCase{"decimal", "31", 31},
                                           ReadCase{"hexadecimal", "0x1F", 31},
                                           ReadCase{"leading_zero_is_no_octal", "017", 17},
                                           ReadCase{"full_width", "0x00001000", 0x1000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Memory, WritesTheWordAndRemembersThePattern) {
    WithMemory([&](CMemWrWnd* memory) {
        Fill(memory, "addr_edit", "0x20");
        Fill(memory, "data_edit", "0xffffffff");
        ClickIn(memory, "write_btn");
        EXPECT_EQ(Text(memory, "addr_edit"), "0x00000020");
        EXPECT_EQ(Text(memory, "data_edit"), "0xffffffff");
        EXPECT_TRUE(test::WaitUntil(
            [&] { return Status(memory) == "0xffffffff written at 0x00000020 and read back."; }));
    });
    EXPECT_EQ(SentPayloads(kMemSubcmd), std::vector<std::string>{"20 00 00 00 FF FF FF FF"});
    EXPECT_EQ(amp.Snapshot().memory.at(0x20), 0xFFFFFFFFu);
    EXPECT_EQ(Key("mem_addr"), 32);
    EXPECT_EQ(Key("mem_data"), -1);
}

TEST_F(Memory, RefusesNumbersBeyond32Bits) {
    ASSERT_TRUE(ConfigFile().SetInt("mem_addr", 99));
    WithMemory([&](CMemWrWnd* memory) {
        Fill(memory, "addr_edit", "0x100000000");
        ClickIn(memory, "read_btn");
        EXPECT_EQ(Status(memory), GetText("${mem_too_large}"));
        EXPECT_EQ(Text(memory, "addr_edit"), "0x100000000");  // left for correcting
        Fill(memory, "addr_edit", "0x10");
        Fill(memory, "data_edit", "4294967296");
        ClickIn(memory, "write_btn");
        EXPECT_EQ(Status(memory), GetText("${mem_too_large}"));
        EXPECT_EQ(Key("mem_addr"), 99);  // a refused entry is not remembered
        EXPECT_EQ(Key("mem_data"), 0);
        Fill(memory, "data_edit", "7");
        ClickIn(memory, "write_btn");
        EXPECT_TRUE(test::WaitUntil(
            [&] { return Status(memory) == "0x00000007 written at 0x00000010 and read back."; }));
    });
    // Only the corrected write went out; nothing was read.
    EXPECT_EQ(SentPayloads(kMemSubcmd), std::vector<std::string>{"10 00 00 00 07 00 00 00"});
    // The one read is the corrected write's read-back.
    EXPECT_EQ(MemoryReadsSent(), 1u);
    EXPECT_EQ(Key("mem_addr"), 16);
    EXPECT_EQ(Key("mem_data"), 7);
}

// Text that is not a number is refused with a message in the window: no word is read
// or written in its place (0 was read, or written over a real word, before).
TEST_F(Memory, RefusesTextThatIsNotANumber) {
    struct Case {
        const char* field;
        const char* text;
        const char* button;
    };
    const Case cases[] = {{"addr_edit", "hello", "read_btn"},
                          {"addr_edit", "hello", "write_btn"},
                          {"data_edit", "xyz", "write_btn"},
                          {"data_edit", "-1", "write_btn"},
                          {"addr_edit", " ", "read_btn"}};
    ASSERT_TRUE(ConfigFile().SetInt("mem_addr", 0x30));
    ASSERT_TRUE(ConfigFile().SetInt("mem_data", 9));
    amp.SetMemoryWord(0, 0x11111111);
    WithMemory([&](CMemWrWnd* memory) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.field) + " \"" + c.text + "\" " + c.button);
            Fill(memory, "addr_edit", "0x30");
            Fill(memory, "data_edit", "9");
            Fill(memory, c.field, c.text);
            ClickIn(memory, c.button);
            EXPECT_EQ(Status(memory), GetText("${mem_not_number}"));
            EXPECT_EQ(Text(memory, c.field), c.text);  // left for correcting
            EXPECT_EQ(Key("mem_addr"), 0x30);
            EXPECT_EQ(Key("mem_data"), 9);
        }
        // A number with text behind it is refused too; corrected, the message goes.
        Fill(memory, "addr_edit", "0x30");
        Fill(memory, "data_edit", "12 words");
        ClickIn(memory, "write_btn");
        EXPECT_EQ(Status(memory), GetText("${mem_not_number}"));
        Fill(memory, "data_edit", "12");
        ClickIn(memory, "write_btn");
        EXPECT_TRUE(test::WaitUntil(
            [&] { return Status(memory) == "0x0000000c written at 0x00000030 and read back."; }));
    });
    EXPECT_EQ(SentPayloads(kMemSubcmd), std::vector<std::string>{"30 00 00 00 0C 00 00 00"});
    // The one read is the corrected write's read-back.
    EXPECT_EQ(MemoryReadsSent(), 1u);
    EXPECT_EQ(amp.Snapshot().memory.at(0), 0x11111111u);
}

TEST_F(Memory, RepliesArrivingAfterTheWindowClosedAreDropped) {
    amp.SetMemoryWord(0x40, 5);
    WithMemory([&](CMemWrWnd*) {});
    const int remembered = Key("mem_data");
    ASSERT_NE(remembered, 5);
    // The slot still names the memory window's receiver, which is gone: the reply
    // reaches nobody, so the remembered field stays as the window left it.
    EXPECT_TRUE(Controller().Link().Get_MemData(0x40));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(Key("mem_data"), remembered);
    // A window opened later takes the replies again.
    WithMemory([&](CMemWrWnd* memory) {
        Fill(memory, "addr_edit", "0x40");
        ClickIn(memory, "read_btn");
        ASSERT_TRUE(test::WaitUntil([&] { return Text(memory, "data_edit") == "0x00000005"; }));
    });
}

// Every request says its outcome in the window: the value read, the word written and
// read back, the amplifier's silence, no connection.
class MemoryShortWaits : public Memory {
protected:
    MemoryShortWaits() { useShortWaits = true; }
};

TEST_F(MemoryShortWaits, EveryRequestSaysItsOutcome) {
    amp.SetMemoryWord(0x40, 0x12345678);
    WithMemory([&](CMemWrWnd* memory) {
        // Read is the window's main action, write is not dressed as one.
        EXPECT_EQ(memory->findChild<QWidget*>("read_btn")->property("role").toString(), "primary");
        EXPECT_EQ(memory->findChild<QWidget*>("write_btn")->property("role").toString(),
                  "secondary");
        // Enter in either field reads.
        TypeIn(memory, "addr_edit", "0x40");
        ASSERT_TRUE(
            test::WaitUntil([&] { return Status(memory) == "Read 0x12345678 at 0x00000040."; }));
        EXPECT_EQ(Text(memory, "data_edit"), "0x12345678");
        Fill(memory, "addr_edit", "0x44");
        amp.SetMemoryWord(0x44, 9);
        TypeIn(memory, "data_edit", "0x1");  // Enter reads; the value is not written
        ASSERT_TRUE(
            test::WaitUntil([&] { return Status(memory) == "Read 0x00000009 at 0x00000044."; }));
        Fill(memory, "addr_edit", "0x10");
        Fill(memory, "data_edit", "7");
        ClickIn(memory, "write_btn");
        ASSERT_TRUE(test::WaitUntil(
            [&] { return Status(memory) == "0x00000007 written at 0x00000010 and read back."; }));
        amp.SetSilent(true);
        ClickIn(memory, "read_btn");
        EXPECT_EQ(Status(memory), "reading...");
        ASSERT_TRUE(
            test::WaitUntil([&] { return Status(memory) == "No reply from the amplifier."; }));
        amp.SetSilent(false);
        Controller().DisconnectDevice();
        const std::size_t written = amp.WriteCount();
        ClickIn(memory, "read_btn");
        EXPECT_EQ(Status(memory), "Not connected: connect the amplifier first.");
        ClickIn(memory, "write_btn");
        EXPECT_EQ(Status(memory), "Not connected: connect the amplifier first.");
        EXPECT_EQ(amp.WriteCount(), written);
    });
    EXPECT_EQ(amp.Snapshot().memory.at(0x44), 9u);  // Enter never wrote
    EXPECT_EQ(amp.Snapshot().memory.at(0x10), 7u);
}

// A read waits for a silent amplifier off the window: a second Read says it is still
// reading (and sends nothing), and closing does not wait for the reply.
TEST_F(Memory, ClosesAtOnceWhileAReadWaits) {
    amp.HoldReplies(true);
    std::size_t readsBefore = 0;
    WithMemory([&](CMemWrWnd* memory) {
        readsBefore = MemoryReadsSent();
        Fill(memory, "addr_edit", "0x40");
        ClickIn(memory, "read_btn");
        ASSERT_TRUE(amp.WaitForWaitingRead(std::chrono::milliseconds(5000)));
        ClickIn(memory, "read_btn");
        EXPECT_EQ(Status(memory), "reading...");
        ClickIn(memory, "closebtn");
        EXPECT_FALSE(memory->isVisible());
    });
    // The window is gone while the amplifier still holds the reply.
    EXPECT_TRUE(amp.WaitForWaitingRead(std::chrono::milliseconds(0)));
    EXPECT_EQ(MemoryReadsSent(), readsBefore + 1);
    amp.HoldReplies(false);
    EXPECT_TRUE(Controller().WaitForWorkers(15000));
}

}  // namespace
}  // namespace kavelo
