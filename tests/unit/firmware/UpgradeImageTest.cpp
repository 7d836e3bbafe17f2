/*
 * Checks the firmware upgrade file readers: choosing a reader from a file name, the three
 * single-container parsers, the combined two-image file, their log lines and the refusal explained
 * to the user. Each test writes bytes built by MakeContainer or MakeCombined into a temporary
 * directory and runs a parser into the fixture's shared UpgradeImages. It then inspects which
 * image, device and follow-up status were kept. The fixture's UpgradeParseContext supplies the
 * model the containers must carry and whether a device is open. Every refused parse must leave
 * UpgradeImages empty, which ExpectNothingKept checks after each failure.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "UpgradeFiles.h"
#include "base/Log.h"
#include "firmware/UpgradeImage.h"

namespace kavelo {
namespace {

// ---- recognition by name -------------------------------------------------

struct NameCase {
    const char* name;
    const char* path;
    UpgradeFileKind kind;
};
// Lets googletest show a case by its name in failure messages and test names instead of dumping
// the struct's bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class UpgradeFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(UpgradeFileNameTest, SelectsParser) {
    EXPECT_EQ(RecogniseUpgradeFile(GetParam().path), GetParam().kind);
}

// The rows pin the rules down: case is ignored, only the last path component counts under both
// slash and backslash separators, text may stand before or after the name (trq_mcu_upg.bin,
// Mcu_Upg.Bin.v2), and a matching folder name or an empty path gives Unknown.
INSTANTIATE_TEST_SUITE_P(
    Names, UpgradeFileNameTest,
    ::testing::Values(
        NameCase{"McuUpper", "/tmp/MCU_UPG.BIN", UpgradeFileKind::Mcu},
        NameCase{"McuLower", "/tmp/trq_mcu_upg.bin", UpgradeFileKind::Mcu},
        NameCase{"McuMixedWithSuffix", "Mcu_Upg.Bin.v2", UpgradeFileKind::Mcu},
        NameCase{"Bootloader", "c:\\fw\\bl_upg.bin", UpgradeFileKind::Bootloader},
        // The bootloader name is looked for first, so it wins over "MCU".
        NameCase{"BootloaderBeforeMcu", "MCUBL_UPG.BIN", UpgradeFileKind::Bootloader},
        NameCase{"Flash", "dsp/FLASH_UPG.BIN", UpgradeFileKind::DspFlash},
        NameCase{"FlashLower", "flash_upg.bin", UpgradeFileKind::DspFlash},
        NameCase{"Combined", "UPG_FW.bin", UpgradeFileKind::Combined},
        NameCase{"CombinedUpper", "/x/UPG_FW.BIN", UpgradeFileKind::Combined},
        NameCase{"Unrelated", "/tmp/firmware.bin", UpgradeFileKind::Unknown},
        NameCase{"NameOnlyInFolder", "/MCU_UPG.BIN/readme.txt", UpgradeFileKind::Unknown},
        NameCase{"NameOnlyInWindowsFolder", "c:\\FLASH_UPG.BIN\\x.bin", UpgradeFileKind::Unknown},
        NameCase{"Empty", "", UpgradeFileKind::Unknown}));

// ---- single containers -----------------------------------------------------

enum class Parser { Mcu, Bootloader, Flash };

// Maps the test's Parser value onto the matching parser function, so one table of cases can drive
// all three; each returns a UPG_ code.
int RunParser(Parser p, UpgradeImages& images, const UpgradeParseContext& ctx,
              const std::string& path) {
    switch (p) {
        case Parser::Mcu:
            return MCUUpgParsingFile(images, ctx, path);
        case Parser::Bootloader:
            return MCUUpgBLParsingFile(images, ctx, path);
        case Parser::Flash:
            return FlashUpgParsingFile(images, ctx, path);
    }
    // Reached only for a value outside the three enumerators, which no test passes.
    return -1;
}

class UpgradeImageFixture {
protected:
    // With the default name every call rewrites the same file.bin, so loops reuse one path while
    // images keeps whatever the previous parse left.
    std::string Write(const std::vector<std::uint8_t>& bytes, const char* name = "file.bin") {
        const auto path = dir.path() / name;
        WriteBytes(path, bytes);
        return path.string();
    }
    // Checks that a failed parse left nothing behind.
    void ExpectNothingKept() {
        EXPECT_FALSE(images.HasMcuImage());
        EXPECT_FALSE(images.HasDspImage());
        EXPECT_EQ(images.upg_device, UPG_DEVICE_NONE);
        EXPECT_EQ(images.statusAfterParse, UPG_IDLE);
    }

    TempDir dir;
    UpgradeImages images;
    // Model 87, device open, no receive-ring callback; rows with model 87 pass and 0x56 fail, and
    // tests change deviceOpen and emptyReceiveRing on this copy before parsing.
    UpgradeParseContext ctx{87, true, {}};
};

struct ContainerCase {
    const char* name;
    Parser parser;
    std::uint8_t kind;
    std::uint8_t model;
    std::size_t fileSize;  // whole container, overhead included
    int expected;
};
void PrintTo(const ContainerCase& c, std::ostream* os) { *os << c.name; }

class ContainerParseTest : public UpgradeImageFixture,
                           public ::testing::TestWithParam<ContainerCase> {};

TEST_P(ContainerParseTest, ChecksAndKeepsImage) {
    const ContainerCase& c = GetParam();
    ContainerParts parts;
    parts.kind = c.kind;
    parts.model = c.model;
    // The data length is the file size less the fixed overhead; McuOneDataByte's 15 bytes leave
    // one data byte, so the overhead is 14 and a 14-byte file carries no data.
    parts.data = PatternBytes(c.fileSize - kContainerOverhead, 7);
    const std::string path = Write(MakeContainer(parts));

    EXPECT_EQ(RunParser(c.parser, images, ctx, path), c.expected);
    if (c.expected != UPG_FILE_VALID) {
        ExpectNothingKept();
        return;
    }
    // A flash parse fills only the DSP side, with nothing sent yet, and moves straight to
    // UPG_START; MCU and bootloader parses fill the MCU side, with the whole image still
    // remaining, and wait at UPG_ENTER.
    if (c.parser == Parser::Flash) {
        EXPECT_EQ(images.dspImage, parts.data);
        EXPECT_EQ(images.dspSent, 0u);
        EXPECT_EQ(images.dspStartParam, parts.start);
        EXPECT_FALSE(images.HasMcuImage());
        EXPECT_EQ(images.upg_device, UPG_DEVICE_DSP_FLASH);
        EXPECT_EQ(images.statusAfterParse, UPG_START);
    } else {
        EXPECT_EQ(images.mcuImage, parts.data);
        EXPECT_EQ(images.mcuRemaining, parts.data.size());
        EXPECT_EQ(images.mcuStartParam, parts.start);
        EXPECT_FALSE(images.HasDspImage());
        EXPECT_EQ(images.upg_device,
                  c.parser == Parser::Mcu ? UPG_DEVICE_MCU : UPG_DEVICE_BOOTLOADER);
        EXPECT_EQ(images.statusAfterParse, UPG_ENTER);
    }
    EXPECT_EQ(images.imageKind, c.kind);
    EXPECT_EQ(images.imageModel, c.model);
}

// The largest whole single container the parsers accept; the combined file's limit is twice this.
constexpr std::size_t kMiB = 1048576;

// MCU and bootloader containers need kind 1 and model 87; the flash parser takes any kind but
// still insists on model 87. FlashValid's 134 bytes are 120 data bytes plus the 14 of overhead.
INSTANTIATE_TEST_SUITE_P(
    Containers, ContainerParseTest,
    ::testing::Values(
        ContainerCase{"McuValid", Parser::Mcu, 1, 87, 100, UPG_FILE_VALID},
        ContainerCase{"McuExactly1MiB", Parser::Mcu, 1, 87, kMiB, UPG_FILE_VALID},
        ContainerCase{"McuOneByteOver1MiB", Parser::Mcu, 1, 87, kMiB + 1, UPG_FILE_INVALID},
        ContainerCase{"McuModel0x56", Parser::Mcu, 1, 0x56, 100, UPG_FILE_INVALID},
        ContainerCase{"McuKindDsp", Parser::Mcu, 2, 87, 100, UPG_FILE_INVALID},
        ContainerCase{"McuOneDataByte", Parser::Mcu, 1, 87, 15, UPG_FILE_VALID},
        ContainerCase{"McuNoData", Parser::Mcu, 1, 87, 14, UPG_FILE_INVALID},
        ContainerCase{"BootloaderValid", Parser::Bootloader, 1, 87, 70, UPG_FILE_VALID},
        ContainerCase{"BootloaderModel0x56", Parser::Bootloader, 1, 0x56, 70, UPG_FILE_INVALID},
        ContainerCase{"BootloaderKind7", Parser::Bootloader, 7, 87, 70, UPG_FILE_INVALID},
        ContainerCase{"FlashValid", Parser::Flash, 2, 87, 134, UPG_FILE_VALID},
        ContainerCase{"FlashKind7", Parser::Flash, 7, 87, 134, UPG_FILE_VALID},
        ContainerCase{"FlashKind1", Parser::Flash, 1, 87, 134, UPG_FILE_VALID},
        // The only row with a DSP flash image of another model: the flash
        // parser must check the model as the MCU one does.
        ContainerCase{"FlashModel0x56", Parser::Flash, 2, 0x56, 134, UPG_FILE_INVALID},
        ContainerCase{"FlashExactly1MiB", Parser::Flash, 2, 87, kMiB, UPG_FILE_VALID},
        ContainerCase{"FlashOneByteOver1MiB", Parser::Flash, 2, 87, kMiB + 1, UPG_FILE_INVALID},
        ContainerCase{"FlashNoData", Parser::Flash, 2, 87, 14, UPG_FILE_INVALID}));

struct ParserCase {
    const char* name;
    Parser parser;
};
void PrintTo(const ParserCase& c, std::ostream* os) { *os << c.name; }

class EveryContainerParserTest : public UpgradeImageFixture,
                                 public ::testing::TestWithParam<ParserCase> {
protected:
    std::vector<std::uint8_t> Valid() {
        ContainerParts parts;
        // Flash containers get kind 2, the others kind 1; model and start keep their
        // ContainerParts defaults, which the MCU log test shows to be model 87.
        parts.kind = GetParam().parser == Parser::Flash ? 2 : 1;
        parts.data = PatternBytes(24, 3);
        return MakeContainer(parts);
    }
};

TEST_P(EveryContainerParserTest, AnyChangedByteBeforeChecksumIsRefused) {
    const std::vector<std::uint8_t> good = Valid();
    // Every byte counted in the sum, trailer included; then the checksum itself.
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::vector<std::uint8_t> bad = good;
        // A flipped bit in the kind or model byte also breaks the sum, so even the flash parser,
        // which accepts any kind, must refuse it.
        bad[i] ^= 0x01;
        const std::string path = Write(bad);
        EXPECT_EQ(RunParser(GetParam().parser, images, ctx, path), UPG_FILE_INVALID)
            << "byte " << i;
        // Checked inside the loop because images is shared across iterations: each refusal must
        // leave it empty on its own.
        ExpectNothingKept();
    }
}

TEST_P(EveryContainerParserTest, ShortFilesAreRefusedWithoutImage) {
    // Every length from 0 up to one byte short of the overhead, all zeros; none may be kept.
    for (std::size_t size = 0; size < kContainerOverhead; ++size) {
        const std::string path = Write(std::vector<std::uint8_t>(size, 0));
        EXPECT_EQ(RunParser(GetParam().parser, images, ctx, path), UPG_FILE_INVALID)
            << size << " bytes";
        ExpectNothingKept();
    }
}

TEST_P(EveryContainerParserTest, MissingFileGivesOne) {
    EXPECT_EQ(RunParser(GetParam().parser, images, ctx, (dir.path() / "absent").string()),
              UPG_FILE_OPEN_FAIL);
    ExpectNothingKept();
}

TEST_P(EveryContainerParserTest, NoDeviceGivesThreeBeforeReading) {
    // With no device open the parser must answer UPG_CONNECT_FAIL even for a good file, and keep
    // nothing.
    ctx.deviceOpen = false;
    const std::string path = Write(Valid());
    EXPECT_EQ(RunParser(GetParam().parser, images, ctx, path), UPG_CONNECT_FAIL);
    ExpectNothingKept();
}

TEST_P(EveryContainerParserTest, FailedParseDropsEarlierImages) {
    ContainerParts mcu;
    mcu.data = PatternBytes(40);
    ContainerParts dsp = mcu;
    dsp.kind = 2;
    const std::string combined =
        Write(MakeCombined(0x73, 0, {MakeContainer(mcu), MakeContainer(dsp)}), "UPG_FW.bin");
    // Loads both images through the combined parser first, so the failing single parse below has
    // something to drop.
    ASSERT_EQ(ParsingUpgFWFile(images, ctx, combined), UPG_FILE_VALID);
    ASSERT_TRUE(images.HasMcuImage() && images.HasDspImage());

    std::vector<std::uint8_t> bad = Valid();
    // Byte 1 is the model byte; 0x56 is not the context's 87, so the parse fails and must also
    // drop the MCU and DSP images kept before.
    bad[1] = 0x56;
    EXPECT_EQ(RunParser(GetParam().parser, images, ctx, Write(bad)), UPG_FILE_INVALID);
    ExpectNothingKept();
}

TEST_P(EveryContainerParserTest, DirectoryIsRefused) {
    const int rc = RunParser(GetParam().parser, images, ctx, dir.path().string());
    // Either code is accepted for a directory; the requirement is only that nothing is kept.
    EXPECT_TRUE(rc == UPG_FILE_OPEN_FAIL || rc == UPG_FILE_INVALID) << rc;
    ExpectNothingKept();
}

INSTANTIATE_TEST_SUITE_P(Parsers, EveryContainerParserTest,
                         ::testing::Values(ParserCase{"Mcu", Parser::Mcu},
                                           ParserCase{"Bootloader", Parser::Bootloader},
                                           ParserCase{"Flash", Parser::Flash}));

class FlashParseTest : public UpgradeImageFixture, public ::testing::Test {};

TEST_F(FlashParseTest, EmptiesReceiveRingOnceBeforeReading) {
    int emptied = 0;
    ctx.emptyReceiveRing = [&] { ++emptied; };
    ContainerParts parts;
    parts.kind = 2;
    parts.data = PatternBytes(10);
    EXPECT_EQ(FlashUpgParsingFile(images, ctx, Write(MakeContainer(parts))), UPG_FILE_VALID);
    // The context's callback must run exactly once during one successful flash parse.
    EXPECT_EQ(emptied, 1);
}

// ---- combined file ---------------------------------------------------------

struct CombinedCase {
    const char* name;
    // Builds the file on demand, so each case starts from fresh bytes.
    std::function<std::vector<std::uint8_t>()> make;
    int expected;
};
void PrintTo(const CombinedCase& c, std::ostream* os) { *os << c.name; }

// MCU part of the combined file: kind 1, start parameter 1 2 3 4 and 70 data bytes, an 84-byte
// container.
ContainerParts McuSpec() {
    ContainerParts s;
    s.kind = 1;
    s.start = {1, 2, 3, 4};
    s.data = PatternBytes(70, 1);
    return s;
}
// DSP part: kind 2, start parameter 5 6 7 8 and 120 data bytes, a 134-byte container.
ContainerParts DspSpec() {
    ContainerParts s;
    s.kind = 2;
    s.start = {5, 6, 7, 8};
    s.data = PatternBytes(120, 2);
    return s;
}
// h1 and h2 are the two head bytes; the rows show the file is accepted when either of them is
// 0x73.
std::vector<std::uint8_t> Combined(std::uint8_t h1, std::uint8_t h2) {
    return MakeCombined(h1, h2, {MakeContainer(McuSpec()), MakeContainer(DspSpec())});
}
// Overwrites size entry index in the table after the three head bytes, most significant byte
// first: entry 1 starts at byte 7, and 135 becomes 00 00 00 87.
std::vector<std::uint8_t> WithSize(std::vector<std::uint8_t> f, int index, std::uint32_t size) {
    for (int k = 0; k < 4; ++k)
        f[3 + 4 * index + k] = static_cast<std::uint8_t>(size >> (24 - 8 * k));
    return f;
}

class CombinedParseTest : public UpgradeImageFixture,
                          public ::testing::TestWithParam<CombinedCase> {};

TEST_P(CombinedParseTest, ChecksLayoutAndBothImages) {
    const CombinedCase& c = GetParam();
    EXPECT_EQ(ParsingUpgFWFile(images, ctx, Write(c.make(), "UPG_FW.bin")), c.expected);
    if (c.expected != UPG_FILE_VALID) {
        ExpectNothingKept();
        return;
    }
    EXPECT_EQ(images.mcuImage, McuSpec().data);
    EXPECT_EQ(images.mcuRemaining, McuSpec().data.size());
    EXPECT_EQ(images.mcuStartParam, McuSpec().start);
    EXPECT_EQ(images.dspImage, DspSpec().data);
    EXPECT_EQ(images.dspSent, 0u);
    EXPECT_EQ(images.dspStartParam, DspSpec().start);
    // A combined parse keeps both images and names the DSP flash as the device.
    EXPECT_EQ(images.upg_device, UPG_DEVICE_DSP_FLASH);
    // Upgrade mode still has to be confirmed by the amplifier.
    EXPECT_EQ(images.statusAfterParse, UPG_IDLE);
}

// Images past the second are ignored. Refused are fewer than two images, a table longer than the
// file, a size running past the file, sizes whose 32-bit sum wraps (two 0x80000000 add to
// 0x100000000), a size at or below the 14-byte overhead, a wrong kind or model, and any checksum
// mismatch. Zero padding after the images is accepted up to 2 MiB.
INSTANTIATE_TEST_SUITE_P(
    Files, CombinedParseTest,
    ::testing::Values(
        CombinedCase{"FirstHeadMarked", [] { return Combined(0x73, 0x00); }, UPG_FILE_VALID},
        CombinedCase{"SecondHeadMarked", [] { return Combined(0x00, 0x73); }, UPG_FILE_VALID},
        CombinedCase{"BothHeadsMarked", [] { return Combined(0x73, 0x73); }, UPG_FILE_VALID},
        CombinedCase{"NoHeadMarked", [] { return Combined(0x72, 0x37); }, UPG_FILE_INVALID},
        CombinedCase{"ThirdImageIgnored",
                     [] {
                         // A third three-byte entry follows the two real containers and must not
                         // matter.
                         return MakeCombined(
                             0x73, 0,
                             {MakeContainer(McuSpec()), MakeContainer(DspSpec()), {9, 9, 9}});
                     },
                     UPG_FILE_VALID},
        CombinedCase{"OneImage",
                     [] {
                         auto f = MakeCombined(0x73, 0, {MakeContainer(McuSpec())});
                         // Forty zero bytes pad the file, yet the count says one image, which is
                         // refused.
                         f.resize(f.size() + 40, 0);
                         return f;
                     },
                     UPG_FILE_INVALID},
        CombinedCase{"NoImages",
                     [] {
                         auto f = Combined(0x73, 0);
                         // Byte 2 is the image count.
                         f[2] = 0;
                         return f;
                     },
                     UPG_FILE_INVALID},
        CombinedCase{"CountBeyondFile",
                     [] {
                         auto f = Combined(0x73, 0);
                         // 255 entries would need 3 + 1020 bytes of table, but the file is cut to
                         // 403 bytes.
                         f[2] = 255;
                         f.resize(3 + 4 * 100);
                         return f;
                     },
                     UPG_FILE_INVALID},
        CombinedCase{"SecondSizeBeyondFile", [] { return WithSize(Combined(0x73, 0), 1, 135); },
                     UPG_FILE_INVALID},
        CombinedCase{"FirstSizeWraps", [] { return WithSize(Combined(0x73, 0), 0, 0xFFFFFFFFu); },
                     UPG_FILE_INVALID},
        CombinedCase{
            "BothSizesHuge",
            [] { return WithSize(WithSize(Combined(0x73, 0), 0, 0x80000000u), 1, 0x80000000u); },
            UPG_FILE_INVALID},
        CombinedCase{"FirstSizeBelowOverhead", [] { return WithSize(Combined(0x73, 0), 0, 13); },
                     UPG_FILE_INVALID},
        CombinedCase{"EmptyMcuImage", [] { return WithSize(Combined(0x73, 0), 0, 14); },
                     UPG_FILE_INVALID},
        CombinedCase{"TooShortForTable",
                     [] {
                         // A head and a count of two, but no size table at all.
                         return std::vector<std::uint8_t>{0x73, 0, 2};
                     },
                     UPG_FILE_INVALID},
        CombinedCase{"EmptyFile", [] { return std::vector<std::uint8_t>{}; }, UPG_FILE_INVALID},
        CombinedCase{"McuKindWrong",
                     [] {
                         auto m = McuSpec();
                         m.kind = 2;
                         return MakeCombined(0x73, 0, {MakeContainer(m), MakeContainer(DspSpec())});
                     },
                     UPG_FILE_INVALID},
        CombinedCase{"McuModel0x56",
                     [] {
                         auto m = McuSpec();
                         m.model = 0x56;
                         return MakeCombined(0x73, 0, {MakeContainer(m), MakeContainer(DspSpec())});
                     },
                     UPG_FILE_INVALID},
        CombinedCase{"DspKind7",
                     [] {
                         auto d = DspSpec();
                         d.kind = 7;
                         return MakeCombined(0x73, 0, {MakeContainer(McuSpec()), MakeContainer(d)});
                     },
                     UPG_FILE_INVALID},
        CombinedCase{"DspChecksumWrong",
                     [] {
                         auto f = Combined(0x73, 0);
                         // Flips a bit in the file's final byte, inside the DSP container's stored
                         // checksum, so it no longer matches.
                         f[f.size() - 1] ^= 0x10;
                         return f;
                     },
                     UPG_FILE_INVALID},
        CombinedCase{"McuDataByteChanged",
                     [] {
                         auto f = Combined(0x73, 0);
                         // Three head bytes, two four-byte size entries and six container bytes
                         // before the data, so this flips MCU data byte 10.
                         f[3 + 8 + 6 + 10] ^= 0x01;
                         return f;
                     },
                     UPG_FILE_INVALID},
        CombinedCase{"Exactly2MiB",
                     [] {
                         auto f = Combined(0x73, 0);
                         // Zero padding after the two containers brings the file to exactly 2 MiB,
                         // which is still accepted.
                         f.resize(2 * kMiB, 0);
                         return f;
                     },
                     UPG_FILE_VALID},
        CombinedCase{"OneByteOver2MiB",
                     [] {
                         auto f = Combined(0x73, 0);
                         f.resize(2 * kMiB + 1, 0);
                         return f;
                     },
                     UPG_FILE_INVALID}));

// Unlike the single parsers, the combined parser reports a file it cannot open as
// UPG_FILE_INVALID, not UPG_FILE_OPEN_FAIL.
TEST_F(FlashParseTest, CombinedFileThatCannotBeOpenedIsInvalid) {
    EXPECT_EQ(ParsingUpgFWFile(images, ctx, (dir.path() / "UPG_FW.bin").string()),
              UPG_FILE_INVALID);
    ExpectNothingKept();
}

// ---- log lines -------------------------------------------------------------

class UpgradeImageLogTest : public UpgradeImageFixture, public ::testing::Test {
protected:
    // Opens the log in its own temporary directory; the assertion stops the test if that fails.
    void SetUp() override { ASSERT_TRUE(InitConsoleWindow((logDir.path() / "save.log").string())); }
    void TearDown() override { LogShutdown(); }
    std::string Log() {
        // Shuts the log down before reading, so the file is closed when read; TearDown shuts it
        // down again for tests that never call Log.
        LogShutdown();
        return ReadWholeFile(logDir.path() / "save.log");
    }
    TempDir logDir;
};

TEST_F(UpgradeImageLogTest, McuSuccessLogsChecksumsAndOk) {
    ContainerParts parts;
    parts.data = {0x10, 0x20};
    // 1 + 87 + 0x11+0x22+0x33+0x44 + 0x30 + trailer 0xDE+0xAD+0xBE+0xEF = 0x46A
    ASSERT_EQ(MCUUpgParsingFile(images, ctx, Write(MakeContainer(parts))), UPG_FILE_VALID);
    const std::string log = Log();
    for (const char* line : {"MCUUpgParsingFile!\n", "CopyFileToBuffer\n",
                             "cal MCU encrypt_checksum=0x46a!\n", "encrypt_checksum=0x46a!\n",
                             "noCheckID=false, FW_ID=0x1, FW_MODEL_ID=0x57, pc_model_id=0x57\n",
                             "UPG_FILE_VALID\n", "MCUUpgParsingFile return  ok!\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(UpgradeImageLogTest, RefusedFilesNameTheInvalidReturn) {
    ContainerParts parts;
    parts.model = 0x56;
    parts.data = {1};
    const std::string path = Write(MakeContainer(parts));
    // A bootloader container of model 0x56: refused, and the log line names both the result and
    // the file path.
    ASSERT_EQ(MCUUpgBLParsingFile(images, ctx, path), UPG_FILE_INVALID);
    const std::string log = Log();
    EXPECT_NE(log.find("return UPG_FILE_INVALID " + path), std::string::npos) << log;
    EXPECT_NE(log.find("MCUUpgBLParsingFile return as failed in CopyFileToBuffer!\n"),
              std::string::npos)
        << log;
}

TEST_F(UpgradeImageLogTest, CombinedLogsHeadAndChecksumError) {
    // Second head byte marked and the DSP checksum broken. The expected FWSize values 0x54 and
    // 0x86 are 84 and 134, each container's data plus 14 bytes. HEAD shows the DSP start parameter
    // 5 6 7 8.
    auto f = Combined(0x00, 0x73);
    f[f.size() - 1] ^= 0x10;
    ASSERT_EQ(ParsingUpgFWFile(images, ctx, Write(f, "UPG_FW.bin")), UPG_FILE_INVALID);
    const std::string log = Log();
    for (const char* line :
         {"head is 0x0, 0x73\n", "totalFW=2\n", "FWSize[0]=0x54\n", "FWSize[1]=0x86\n",
          "HEAD[0]=0x5, HEAD[1]=0x6, HEAD[2]=0x7, "
          "HEAD[3]=0x8\n",
          "last[0]=0xde, last[1]=0xad, last[2]=0xbe, last[3]=0xef\n", "DSP checksum error!\n",
          "return UPG_FILE_INVALID "})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// The four file problems that share one parser code are told apart for the
// user; the amplifier's own refusals keep their codes.
TEST(UpgradeRefusalTest, TellsTheFileProblemsApart) {
    TempDir dir;
    auto file = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        const auto path = dir.path() / name;
        WriteBytes(path, bytes);
        return path.string();
    };
    ContainerParts otherModel;
    otherModel.model = 0x56;
    otherModel.data = PatternBytes(40);
    ContainerParts big;
    big.data = PatternBytes(kMaxContainerFileSize);  // one container, 14 bytes too many
    // A valid demo MCU container under a recognised name, shared by the rows that differ only in
    // result code.
    const std::string mcu = file("TRQ5.40AMP_MCU_UPG.bin", DemoMcuContainer());
    auto broken = [](std::vector<std::uint8_t> bytes, std::size_t at) {
        bytes[at] ^= 0x10;  // one bit of the data: the checksum no longer matches
        return bytes;
    };
    ContainerParts dspParts;
    dspParts.kind = kImageKindDsp;
    dspParts.data = PatternBytes(60, 3);
    const auto dsp = MakeContainer(dspParts);
    ContainerParts mcuParts;
    mcuParts.data = PatternBytes(40);
    const auto mcuBytes = MakeContainer(mcuParts);
    auto combined = [&](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        return MakeCombined(0x73, 0, {a, b});
    };
    struct Row {
        const char* name;
        int code;
        std::string path;
        UpgradeRefusal expected;
    };
    // The row for another model's damaged image expects NotForThisModel, so a wrong model outranks
    // a bad checksum. An unrecognised name counts as NotForThisModel even with good contents. A
    // path that no longer exists is Unreadable even when the code is UPG_FILE_INVALID.
    const Row rows[] = {
        {"started", UPG_FILE_VALID, mcu, UpgradeRefusal::None},
        {"cannot be opened", UPG_FILE_OPEN_FAIL, mcu, UpgradeRefusal::Unreadable},
        {"unknown name", UPG_FILE_INVALID, file("notes.txt", DemoMcuContainer()),
         UpgradeRefusal::NotForThisModel},
        {"other model", UPG_FILE_INVALID, file("x_MCU_UPG.bin", MakeContainer(otherModel)),
         UpgradeRefusal::NotForThisModel},
        {"too large", UPG_FILE_INVALID, file("y_FLASH_UPG.bin", MakeContainer(big)),
         UpgradeRefusal::TooLarge},
        {"damaged DSP image", UPG_FILE_INVALID, file("d_FLASH_UPG.bin", broken(dsp, 20)),
         UpgradeRefusal::Damaged},
        {"damaged MCU image", UPG_FILE_INVALID, file("d_MCU_UPG.bin", broken(mcuBytes, 20)),
         UpgradeRefusal::Damaged},
        {"damaged DSP part of a combined file", UPG_FILE_INVALID,
         file("d_UPG_FW.bin", combined(mcuBytes, broken(dsp, 20))), UpgradeRefusal::Damaged},
        {"damaged image of another model", UPG_FILE_INVALID,
         file("o_MCU_UPG.bin", broken(MakeContainer(otherModel), 20)),
         UpgradeRefusal::NotForThisModel},
        {"DSP image named as MCU image", UPG_FILE_INVALID, file("k_MCU_UPG.bin", dsp),
         UpgradeRefusal::NotForThisModel},
        {"gone since", UPG_FILE_INVALID, (dir.path() / "gone_MCU_UPG.bin").string(),
         UpgradeRefusal::Unreadable},
        {"no amplifier", UPG_CONNECT_FAIL, mcu, UpgradeRefusal::NoAmplifier},
        {"amplifier refused", UPG_REFUSED, mcu, UpgradeRefusal::AmplifierRefused},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ExplainUpgradeResult(r.code, r.path), r.expected);
    }
    // The check made before an update: the same parse and the same explanation.
    const UpgradeFileCheck good = CheckUpgradeFile(file("g_FLASH_UPG.bin", dsp));
    EXPECT_TRUE(good.ok());
    EXPECT_EQ(good.kind, UpgradeFileKind::DspFlash);
    // dspBytes counts only the data: the 60 bytes given, not the 74-byte container.
    EXPECT_EQ(good.dspBytes, 60u);
    const UpgradeFileCheck bad = CheckUpgradeFile(file("b_FLASH_UPG.bin", broken(dsp, 20)));
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.refusal, UpgradeRefusal::Damaged);
}

}  // namespace
}  // namespace kavelo
