/*
 * Reads and validates firmware upgrade files and copies their images into UpgradeImages for
 * sending to the amplifier. RecogniseUpgradeFile picks a file kind from the file name, and
 * ParseUpgradeFile hands the path to the parser for that kind. Each parser reads the whole file
 * and views each container through ViewContainer. It checks the container's kind, model and
 * byte-sum checksum, then fills mcuImage or dspImage with the start bytes and sets upg_device and
 * statusAfterParse. Every parse frees both images first, so an earlier image never survives a
 * failed parse. ExplainUpgradeResult re-reads a file to turn the shared invalid code into a
 * reason, and CheckUpgradeFile runs both without an amplifier.
 */
#include "firmware/UpgradeImage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <new>

#include "base/BuildConstants.h"
#include "base/Log.h"
#include "base/Platform.h"

namespace kavelo {

namespace {

// Identifies the failed check in "return UPG_FILE_INVALID" log lines.
enum InvalidCheck : int {
    // These numbers appear only in the log line; the caller gets UPG_FILE_INVALID for every one of
    // them.
    kCheckTooLarge = 1,
    kCheckTooSmall = 2,
    kCheckRead = 3,
    kCheckContent = 4,  // kind, model or checksum
    kCheckNoMemory = 5,
    kCheckLayout = 6,  // combined file head or sizes
};

// Logs the path and the check number, then returns UPG_FILE_INVALID, so a failed check can be
// written as a single return Invalid(path, check).
int Invalid(const std::string& path, InvalidCheck check) {
    LogPrintA("return UPG_FILE_INVALID %s %d\n", path.c_str(), static_cast<int>(check));
    return UPG_FILE_INVALID;
}

// Big-endian: bytes 00 00 01 02 read as 0x102 = 258. Four bytes must be readable at p.
std::uint32_t ReadBe32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// An open file that closes itself.
class File {
public:
    // OpenFile may give null; the shown callers test IsOpen before calling Size or ReadAll.
    explicit File(const std::string& path) : mFile(OpenFile(path, "rb")) {}
    ~File() {
        if (mFile) std::fclose(mFile);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool IsOpen() const { return mFile != nullptr; }
    // Size in bytes, or -1 when it cannot be told (a directory, a pipe).
    long Size() {
        // Seeks to the end to learn the size with ftell, then back to the start so that ReadAll
        // begins at byte 0; either failed seek gives -1.
        if (std::fseek(mFile, 0, SEEK_END) != 0) return -1;
        const long size = std::ftell(mFile);
        if (std::fseek(mFile, 0, SEEK_SET) != 0) return -1;
        return size;
    }
    // Reads the whole file of `size` bytes into `out`. False on a short read or
    // when the buffer cannot be allocated (`noMemory` tells which).
    bool ReadAll(long size, std::vector<std::uint8_t>& out, bool& noMemory) {
        noMemory = false;
        try {
            // A huge size can make resize throw bad_alloc; it is caught and reported through
            // noMemory instead of escaping to the caller.
            out.resize(static_cast<std::size_t>(size));
        } catch (const std::bad_alloc&) {
            noMemory = true;
            return false;
        }
        // A zero size reads nothing and succeeds.
        if (out.empty()) return true;
        // Any short read, including one from a file that shrank after Size, returns false with
        // noMemory still false.
        return std::fread(out.data(), 1, out.size(), mFile) == out.size();
    }

private:
    std::FILE* mFile;
};

// One container inside a buffer of at least kContainerOverhead + 1 bytes.
struct ContainerView {
    // kind and model are the first two container bytes, and start holds the four bytes after them.
    std::uint8_t kind = 0;
    std::uint8_t model = 0;
    std::array<std::uint8_t, 4> start{};
    const std::uint8_t* data = nullptr;
    std::size_t dataSize = 0;
    // trailer holds the four bytes just before the checksum; the shown code only logs it.
    std::array<std::uint8_t, 4> trailer{};
    // computed is the byte sum of everything but the last four bytes, and stored is those four
    // bytes read big-endian; the two must match.
    std::uint32_t computed = 0;
    std::uint32_t stored = 0;
};

// Precondition: size is at least kMinContainerSize, or the subtractions below would underflow;
// every caller checks this first. The view points into p, so p's buffer must outlive it.
ContainerView ViewContainer(const std::uint8_t* p, std::size_t size) {
    ContainerView v;
    v.kind = p[0];
    v.model = p[1];
    std::copy(p + 2, p + 6, v.start.begin());
    v.data = p + kContainerHeaderSize;
    v.dataSize = size - kContainerOverhead;
    std::copy(p + size - 8, p + size - 4, v.trailer.begin());
    v.computed = UpgradeChecksum(p, size - 4);
    v.stored = ReadBe32(p + size - 4);
    return v;
}

// Copies only the data part, without header, trailer or checksum. Returns false only on bad_alloc.
bool AssignImage(std::vector<std::uint8_t>& image, const ContainerView& v) {
    try {
        image.assign(v.data, v.data + v.dataSize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Smallest container: header, one data byte, trailer and checksum. An empty
// image would leave nothing to transfer and no measure of progress.
constexpr std::size_t kMinContainerSize = kContainerOverhead + 1;

// Reads a single-container file whole after checking its size. With
// `logOpenError` a file that cannot be opened is logged; `beforeRead` runs
// once the size passed. Returns UPG_FILE_VALID with the bytes, or the code.
int ReadContainerFile(const std::string& path, bool logOpenError,
                      const std::function<void(long)>& beforeRead,
                      std::vector<std::uint8_t>& bytes) {
    // Checks run in this order: open, size known, not too large, not too small, then beforeRead
    // and the read. A file that fails a size check is never read.
    File file(path);
    if (!file.IsOpen()) {
        if (logOpenError) LogPrintA("Error: Open file %s error!\n", path.c_str());
        return UPG_FILE_OPEN_FAIL;
    }
    LogPrintA("Open file %s success!\n", path.c_str());
    const long size = file.Size();
    if (size < 0) return Invalid(path, kCheckRead);
    // size is non-negative by now, so the unsigned cast keeps its value.
    if (static_cast<unsigned long>(size) > kMaxContainerFileSize)
        return Invalid(path, kCheckTooLarge);
    if (static_cast<std::size_t>(size) < kMinContainerSize) return Invalid(path, kCheckTooSmall);
    if (beforeRead) beforeRead(size);
    bool noMemory = false;
    if (!file.ReadAll(size, bytes, noMemory))
        return Invalid(path, noMemory ? kCheckNoMemory : kCheckRead);
    return UPG_FILE_VALID;
}

std::string FileName(const std::string& path) {
    // Keeps only the part after the last slash or backslash, so that folder names cannot match the
    // patterns: "a/b\MCU_UPG.bin" gives "MCU_UPG.bin".
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Upper(std::string s) {
    // Taking the char as unsigned keeps toupper from getting a negative value for bytes above
    // 0x7F.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

void ResetParse(UpgradeImages& images) {
    // Frees both images and clears the device and the status, so a parse that fails reports no
    // device and no image.
    images.FreeAll();
    images.upg_device = UPG_DEVICE_NONE;
    images.statusAfterParse = UPG_IDLE;
}

// The shared body of the MCU application and bootloader parsers.
int ParseMcuKind(UpgradeImages& images, const UpgradeParseContext& ctx, const std::string& path,
                 UpgradeDevice device, const char* name, const char* copyFailedText) {
    LogPrintA("%s!\n", name);
    ResetParse(images);
    // The connection is tested before the file is opened, so with no amplifier even a bad file
    // returns UPG_CONNECT_FAIL.
    if (!ctx.deviceOpen) {
        LogPrintA("%s return UPG_CONNECT_FAIL!\n", name);
        return UPG_CONNECT_FAIL;
    }
    // The application and the bootloader file both go through CopyFileToBuffer, so both must carry
    // kImageKindMcu and both end up in mcuImage.
    const int rc = CopyFileToBuffer(images, ctx, path);
    if (rc != UPG_FILE_VALID) {
        LogPrintA("%s", copyFailedText);
        return rc;
    }
    images.upg_device = device;
    // The MCU kinds leave UPG_ENTER as the next state. The DSP flash parser leaves UPG_START and
    // the combined file UPG_IDLE.
    images.statusAfterParse = UPG_ENTER;
    LogPrintA("%s return  ok!\n", name);
    return UPG_FILE_VALID;
}

// A container of our model and of the kind its name says, whose checksum does
// not match: a damaged download rather than a wrong file.
bool ContainerDamaged(const std::uint8_t* p, std::size_t size, int wantedKind) {
    // A buffer too small to hold a container does not count as damaged.
    if (size < kMinContainerSize) return false;
    const ContainerView v = ViewContainer(p, size);
    const bool kindFits = wantedKind < 0 || v.kind == wantedKind;
    // Compared with MODEL_ID, not with a parse context. A wrong kind or model means another file,
    // not a damaged one. A wantedKind of -1 skips the kind test.
    return kindFits && v.model == MODEL_ID && v.computed != v.stored;
}

bool HasBadChecksum(UpgradeFileKind kind, const std::vector<std::uint8_t>& bytes) {
    const std::uint8_t* p = bytes.data();
    switch (kind) {
        case UpgradeFileKind::Mcu:
        case UpgradeFileKind::Bootloader:
            return ContainerDamaged(p, bytes.size(), kImageKindMcu);
        case UpgradeFileKind::DspFlash:
            return ContainerDamaged(p, bytes.size(), -1);  // its kind byte is not checked
        case UpgradeFileKind::Combined: {
            // The same layout test as in ParsingUpgFWFile; a layout that fails it is not called
            // damaged.
            if (bytes.size() < 3 + 2 * 4 ||
                (p[0] != kCombinedHeadMark && p[1] != kCombinedHeadMark))
                return false;
            const std::size_t tableEnd = 3 + 4 * std::size_t{p[2]};
            if (p[2] < 2 || tableEnd > bytes.size()) return false;
            // Held in 64 bits, so tableEnd + mcuSize + dspSize cannot wrap.
            const std::uint64_t mcuSize = ReadBe32(p + 3);
            const std::uint64_t dspSize = ReadBe32(p + 7);
            if (tableEnd + mcuSize + dspSize > bytes.size()) return false;
            // The MCU container starts right after the size table and the DSP container right
            // after the MCU one; a bad sum in either marks the file damaged.
            return ContainerDamaged(p + tableEnd, static_cast<std::size_t>(mcuSize),
                                    kImageKindMcu) ||
                   ContainerDamaged(p + tableEnd + mcuSize, static_cast<std::size_t>(dspSize),
                                    kImageKindDsp);
        }
        case UpgradeFileKind::Unknown:
            break;
    }
    return false;
}

}  // namespace

void UpgradeImages::FreeMcuImage() {
    // Swapping with an empty vector frees the buffer's memory, which clear would keep. The
    // progress counter is reset along with it.
    std::vector<std::uint8_t>().swap(mcuImage);
    mcuRemaining = 0;
}

void UpgradeImages::FreeDspImage() {
    std::vector<std::uint8_t>().swap(dspImage);
    dspSent = 0;
}

void UpgradeImages::FreeAll() {
    FreeMcuImage();
    FreeDspImage();
}

UpgradeFileKind RecogniseUpgradeFile(const std::string& path) {
    const std::string name = Upper(FileName(path));
    // Case-insensitive substring tests on the file name, where the first match wins.
    // "OLD_BL_UPG.BIN.BAK" counts as Bootloader because the pattern may appear anywhere in the
    // name.
    if (name.find("BL_UPG.BIN") != std::string::npos) return UpgradeFileKind::Bootloader;
    if (name.find("FLASH_UPG.BIN") != std::string::npos) return UpgradeFileKind::DspFlash;
    if (name.find("MCU_UPG.BIN") != std::string::npos) return UpgradeFileKind::Mcu;
    if (name.find("UPG_FW.BIN") != std::string::npos) return UpgradeFileKind::Combined;
    return UpgradeFileKind::Unknown;
}

std::uint32_t UpgradeChecksum(const std::uint8_t* data, std::size_t size) {
    std::uint32_t sum = 0;
    // Unsigned addition wraps modulo 2^32. Example: bytes 01 02 FF sum to 0x102.
    for (std::size_t i = 0; i < size; ++i) sum += data[i];
    return sum;
}

int CopyFileToBuffer(UpgradeImages& images, const UpgradeParseContext& ctx,
                     const std::string& path) {
    LogPrintA("CopyFileToBuffer\n");
    // The old MCU image is freed before the read, so every failure below leaves mcuImage empty.
    images.FreeMcuImage();
    std::vector<std::uint8_t> bytes;
    const int rc = ReadContainerFile(path, false, nullptr, bytes);
    if (rc != UPG_FILE_VALID) return rc;

    const ContainerView v = ViewContainer(bytes.data(), bytes.size());
    LogPrintA("cal MCU encrypt_checksum=0x%x!\n", v.computed);
    LogPrintA("encrypt_checksum=0x%x!\n", v.stored);
    LogPrintA("noCheckID=false, FW_ID=0x%x, FW_MODEL_ID=0x%x, pc_model_id=0x%x\n", v.kind, v.model,
              ctx.modelId);
    // Kind and model are stored before the check, so after a content failure the caller can still
    // see what the file claimed to be.
    images.imageKind = v.kind;
    images.imageModel = v.model;
    // All three must hold: the MCU kind, the context's model and a matching sum.
    if (v.kind != kImageKindMcu || v.model != ctx.modelId || v.computed != v.stored)
        return Invalid(path, kCheckContent);
    if (!AssignImage(images.mcuImage, v)) return Invalid(path, kCheckNoMemory);
    // mcuRemaining starts at the full image size, and mcuStartParam keeps the container's four
    // start bytes.
    images.mcuRemaining = images.mcuImage.size();
    images.mcuStartParam = v.start;
    LogPrintA("UPG_FILE_VALID\n");
    return UPG_FILE_VALID;
}

int MCUUpgParsingFile(UpgradeImages& images, const UpgradeParseContext& ctx,
                      const std::string& path) {
    return ParseMcuKind(images, ctx, path, UPG_DEVICE_MCU, "MCUUpgParsingFile",
                        "MCUUpgParsingFile return as failed in MCUUpgParsingFile!\n");
}

int MCUUpgBLParsingFile(UpgradeImages& images, const UpgradeParseContext& ctx,
                        const std::string& path) {
    return ParseMcuKind(images, ctx, path, UPG_DEVICE_BOOTLOADER, "MCUUpgBLParsingFile",
                        "MCUUpgBLParsingFile return as failed in CopyFileToBuffer!\n");
}

int FlashUpgParsingFile(UpgradeImages& images, const UpgradeParseContext& ctx,
                        const std::string& path) {
    LogPrintA("FlashUpgParsingFile!\n");
    ResetParse(images);
    if (!ctx.deviceOpen) {
        LogPrintA("FlashUpgParsingFile return USB disconnected!\n");
        return UPG_CONNECT_FAIL;
    }
    std::vector<std::uint8_t> bytes;
    // Unlike CopyFileToBuffer, this parser logs a failed open. emptyReceiveRing runs only after
    // the size checks pass, just before the read.
    const int rc = ReadContainerFile(
        path, true,
        [&](long size) {
            if (ctx.emptyReceiveRing) ctx.emptyReceiveRing();
            LogPrintA("%s file size is %ld\n", path.c_str(), size);
        },
        bytes);
    if (rc != UPG_FILE_VALID) return rc;

    const ContainerView v = ViewContainer(bytes.data(), bytes.size());
    LogPrintA("cal FLASH checksum=0x%x!\n", v.computed);
    LogPrintA("encrypt_checksum=0x%x!\n", v.stored);
    images.imageKind = v.kind;
    images.imageModel = v.model;
    // The kind byte is deliberately not checked: DSP images of other kinds
    // share the container.
    if (v.model != ctx.modelId || v.computed != v.stored) return Invalid(path, kCheckContent);
    if (!AssignImage(images.dspImage, v)) return Invalid(path, kCheckNoMemory);
    // dspSent starts at zero before any data is sent, and UPG_START is the next state for this
    // kind.
    images.dspSent = 0;
    images.dspStartParam = v.start;
    images.upg_device = UPG_DEVICE_DSP_FLASH;
    images.statusAfterParse = UPG_START;
    LogPrintA("FlashUpgParsingFile return ok!\n");
    return UPG_FILE_VALID;
}

int ParsingUpgFWFile(UpgradeImages& images, const UpgradeParseContext& ctx,
                     const std::string& path) {
    ResetParse(images);
    // This parser does not read ctx.deviceOpen, and a file that cannot be opened returns
    // UPG_FILE_INVALID rather than UPG_FILE_OPEN_FAIL.
    File file(path);
    if (!file.IsOpen()) return Invalid(path, kCheckRead);
    LogPrintA("Open file %s success!\n", path.c_str());
    const long size = file.Size();
    if (size < 0) return Invalid(path, kCheckRead);
    if (static_cast<unsigned long>(size) > kMaxCombinedFileSize)
        return Invalid(path, kCheckTooLarge);
    // Head bytes, image count and two sizes at the least.
    if (static_cast<std::size_t>(size) < 3 + 2 * 4) return Invalid(path, kCheckTooSmall);

    std::vector<std::uint8_t> bytes;
    bool noMemory = false;
    if (!file.ReadAll(size, bytes, noMemory)) {
        LogPrintA(noMemory ? "malloc mergedFW buffer error!\n" : "read FW error!\n");
        return Invalid(path, noMemory ? kCheckNoMemory : kCheckRead);
    }
    const std::uint8_t* p = bytes.data();
    const std::size_t fileSize = bytes.size();

    LogPrintA("head is 0x%x, 0x%x\n", p[0], p[1]);
    if (p[0] != kCombinedHeadMark && p[1] != kCombinedHeadMark) {
        LogPrintA("upg FW not match!\n");
        return Invalid(path, kCheckLayout);
    }
    const std::size_t count = p[2];
    LogPrintA("totalFW=%d\n", static_cast<int>(count));
    // Layout: two head bytes, the image count, then count big-endian 32-bit sizes, with the images
    // back to back after the table. A count of 2 gives tableEnd 11.
    const std::size_t tableEnd = 3 + 4 * count;
    if (count < 2 || tableEnd > fileSize) return Invalid(path, kCheckLayout);
    // Every size is read and logged, but only the first two are used: image 0 is the MCU image and
    // image 1 the DSP image.
    std::vector<std::uint64_t> sizes(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* t = p + 3 + 4 * i;
        LogPrintA("tmp[0]=0x%x, tmp[1]=0x%x, tmp[2]=0x%x, tmp[3]=0x%x\n", t[0], t[1], t[2], t[3]);
        sizes[i] = ReadBe32(t);
        LogPrintA("FWSize[%d]=0x%x\n", static_cast<int>(i), static_cast<unsigned>(sizes[i]));
    }
    // 64-bit sums: two 32-bit sizes cannot wrap past the file's end.
    if (sizes[0] < kMinContainerSize || sizes[1] < kMinContainerSize ||
        tableEnd + sizes[0] + sizes[1] > fileSize)
        return Invalid(path, kCheckLayout);

    // Both sizes were checked to be at least kMinContainerSize, which ViewContainer needs.
    const ContainerView mcu = ViewContainer(p + tableEnd, static_cast<std::size_t>(sizes[0]));
    LogPrintA("MCU imgfilesize=0x%x\n", static_cast<unsigned>(mcu.dataSize));
    LogPrintA("HEAD[0]=0x%x, HEAD[1]=0x%x, HEAD[2]=0x%x, HEAD[3]=0x%x\n", mcu.start[0],
              mcu.start[1], mcu.start[2], mcu.start[3]);
    LogPrintA("read MCUFW size = 0x%x\n", static_cast<unsigned>(mcu.dataSize));
    LogPrintA("MCU cal encrypt_checksum=0x%x!\n", mcu.computed);
    LogPrintA("MCU encrypt_checksum=0x%x!\n", mcu.stored);
    // Set to the MCU container here and overwritten with the DSP container below, so after a DSP
    // failure they describe the DSP container.
    images.imageKind = mcu.kind;
    images.imageModel = mcu.model;
    if (mcu.kind != kImageKindMcu || mcu.model != ctx.modelId || mcu.computed != mcu.stored) {
        LogPrintA("MCU checksum error!\n");
        return Invalid(path, kCheckContent);
    }
    // The MCU image is copied before the DSP container is checked, so both DSP failure paths call
    // FreeAll to leave no half-parsed result.
    if (!AssignImage(images.mcuImage, mcu)) return Invalid(path, kCheckNoMemory);
    images.mcuRemaining = images.mcuImage.size();
    images.mcuStartParam = mcu.start;

    const ContainerView dsp =
        ViewContainer(p + tableEnd + sizes[0], static_cast<std::size_t>(sizes[1]));
    LogPrintA("dspsize=0x%x\n", static_cast<unsigned>(dsp.dataSize));
    if (!AssignImage(images.dspImage, dsp)) {
        LogPrintA("malloc DSPFW fail\n");
        images.FreeAll();
        return Invalid(path, kCheckNoMemory);
    }
    LogPrintA("HEAD[0]=0x%x, HEAD[1]=0x%x, HEAD[2]=0x%x, HEAD[3]=0x%x\n", dsp.start[0],
              dsp.start[1], dsp.start[2], dsp.start[3]);
    LogPrintA("read DSPFW size = 0x%x\n", static_cast<unsigned>(dsp.dataSize));
    LogPrintA("last[0]=0x%x, last[1]=0x%x, last[2]=0x%x, last[3]=0x%x\n", dsp.trailer[0],
              dsp.trailer[1], dsp.trailer[2], dsp.trailer[3]);
    LogPrintA("cal DSP encrypt_checksum=0x%x!\n", dsp.computed);
    LogPrintA("dsp encrypt_checksum=0x%x!\n", dsp.stored);
    images.imageKind = dsp.kind;
    images.imageModel = dsp.model;
    // Unlike FlashUpgParsingFile, this check requires kImageKindDsp.
    if (dsp.kind != kImageKindDsp || dsp.model != ctx.modelId || dsp.computed != dsp.stored) {
        LogPrintA("DSP checksum error!\n");
        images.FreeAll();
        return Invalid(path, kCheckContent);
    }
    images.dspSent = 0;
    images.dspStartParam = dsp.start;
    // The combined file travels as a DSP flash upgrade of its second image.
    images.upg_device = UPG_DEVICE_DSP_FLASH;
    // Here the status is UPG_IDLE, where a single DSP flash file leaves UPG_START; mcuImage also
    // stays filled.
    images.statusAfterParse = UPG_IDLE;
    return UPG_FILE_VALID;
}

int ParseUpgradeFile(UpgradeFileKind kind, UpgradeImages& images, const UpgradeParseContext& ctx,
                     const std::string& path) {
    using Parser = int (*)(UpgradeImages&, const UpgradeParseContext&, const std::string&);
    // Built once; each entry pairs a file kind with its log line and its parser.
    static const struct {
        UpgradeFileKind kind;
        const char* logLine;
        Parser parse;
    } kParsers[] = {
        {UpgradeFileKind::Bootloader, "before MCUUpgBLParsingFile\n", &MCUUpgBLParsingFile},
        {UpgradeFileKind::DspFlash, "before FlashUpgParsingFile\n", &FlashUpgParsingFile},
        {UpgradeFileKind::Mcu, "before MCUUpgParsingFile\n", &MCUUpgParsingFile},
        {UpgradeFileKind::Combined, "before ParsingUpgFWFile\n", &ParsingUpgFWFile},
    };
    for (const auto& p : kParsers) {
        if (p.kind != kind) continue;
        LogPrintA("%s", p.logLine);
        return p.parse(images, ctx, path);
    }
    // Unknown, or any kind without an entry, gets UPG_FILE_INVALID without the file being opened.
    return UPG_FILE_INVALID;
}

UpgradeRefusal ExplainUpgradeResult(int result, const std::string& path) {
    // Codes with a single meaning map straight to a refusal; every other code is worked out again
    // from the file itself.
    switch (result) {
        case UPG_FILE_VALID:
            return UpgradeRefusal::None;
        case UPG_FILE_OPEN_FAIL:
            return UpgradeRefusal::Unreadable;
        case UPG_CONNECT_FAIL:
            return UpgradeRefusal::NoAmplifier;
        case UPG_REFUSED:
            return UpgradeRefusal::AmplifierRefused;
        default:
            break;
    }
    // One code for every failed check: look again at what the user can act on.
    const UpgradeFileKind kind = RecogniseUpgradeFile(path);
    // A name that matches no pattern cannot be parsed at all, so it is reported as a file for
    // another model.
    if (kind == UpgradeFileKind::Unknown) return UpgradeRefusal::NotForThisModel;
    File file(path);
    if (!file.IsOpen()) return UpgradeRefusal::Unreadable;
    const long size = file.Size();
    if (size < 0) return UpgradeRefusal::Unreadable;
    // The same size limit that the parser for this kind applied.
    const std::size_t limit =
        kind == UpgradeFileKind::Combined ? kMaxCombinedFileSize : kMaxContainerFileSize;
    if (static_cast<unsigned long>(size) > limit) return UpgradeRefusal::TooLarge;
    std::vector<std::uint8_t> bytes;
    bool noMemory = false;
    // Files too small are not singled out: HasBadChecksum returns false for them, which gives
    // NotForThisModel.
    if (!file.ReadAll(size, bytes, noMemory)) return UpgradeRefusal::Unreadable;
    // A container of this model and kind whose sum is wrong is Damaged; any other failed check,
    // such as a wrong kind or model, gives NotForThisModel.
    return HasBadChecksum(kind, bytes) ? UpgradeRefusal::Damaged : UpgradeRefusal::NotForThisModel;
}

UpgradeFileCheck CheckUpgradeFile(const std::string& path) {
    // Runs the real parser into a local UpgradeImages that is thrown away afterwards; only the
    // image sizes are kept.
    UpgradeFileCheck check;
    check.kind = RecogniseUpgradeFile(path);
    UpgradeImages images;
    UpgradeParseContext ctx;
    // Files are checked against this build's MODEL_ID.
    ctx.modelId = static_cast<std::uint8_t>(MODEL_ID);
    ctx.deviceOpen = true;  // the parsers' checks, as if the amplifier were there
    check.result = ParseUpgradeFile(check.kind, images, ctx, path);
    // The parse result is passed on, so the file is re-read only when the parse failed with a code
    // that has no single meaning.
    check.refusal = ExplainUpgradeResult(check.result, path);
    check.mcuBytes = images.mcuImage.size();
    check.dspBytes = images.dspImage.size();
    return check;
}

}  // namespace kavelo
