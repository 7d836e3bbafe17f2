/*
 * Converts EQ gain, Q, delay, trims and channel ranges into the byte forms of the DSP setting
 * commands. WireGain and WireQuality predict the float the amplifier will report back. Gain and Q
 * each go through one shared rounding helper, so the encoder and the matching Wire function always
 * agree on the same tenth.
 */
#include "device/DspEncoding.h"

#include <algorithm>
#include <cmath>

namespace kavelo {

namespace {
// The shifted gain in tenths: the nearest one. Ten times the shifted gain cut in
// single precision would send some steps (-11.6 dB among them) a tenth low.
long GainTenths(float gainDb) {
    // A NaN or infinite gain is sent as 0 dB, which is 180 tenths.
    if (!std::isfinite(gainDb)) gainDb = 0.0f;
    // Example: -11.6 dB gives (-11.6 + 18) * 10 in double, close to 64.0, which rounds to 64.
    return std::lround((static_cast<double>(gainDb) + 18.0) * 10.0);
}
}  // namespace

std::array<std::uint8_t, 2> EncodeGain(float gainDb) {
    const long tenths = GainTenths(gainDb);
    // 64 tenths give the bytes {6, 4}, which DecodeGain turns back into 6 + 0.4 - 18 = -11.6.
    return {static_cast<std::uint8_t>(tenths / 10), static_cast<std::uint8_t>(tenths % 10)};
}

float DecodeGain(int whole, int tenths) {
    return static_cast<float>(whole) + static_cast<float>(tenths / 10.0) - 18.0f;
}

float WireGain(float gainDb) {
    const long tenths = GainTenths(gainDb);
    // Decodes the same two values the encoder would send, so the result is bit for bit what a
    // decoded report gives.
    return DecodeGain(static_cast<int>(tenths / 10), static_cast<int>(tenths % 10));
}

namespace {
// Q in tenths: the nearest one, kept within what the whole-part byte carries.
long QualityTenths(double q) {
    if (!std::isfinite(q)) return 0;
    // A non-finite Q goes out as 0. The clamp keeps the whole part within a byte: 300.0 becomes
    // 2559 tenths, {255, 9}.
    return std::lround(std::clamp(q, 0.0, 255.9) * 10.0);
}
}  // namespace

std::array<std::uint8_t, 2> EncodeQuality(float q) {
    const long tenths = QualityTenths(q);
    return {static_cast<std::uint8_t>(tenths / 10), static_cast<std::uint8_t>(tenths % 10)};
}

float DecodeQuality(int whole, int hundredths) {
    return static_cast<float>(whole) + static_cast<float>(hundredths / 100.0);
}

float WireQuality(double q) {
    const long tenths = QualityTenths(q);
    // The tenths digit is scaled to hundredths, as in a report: 25 tenths decode as 2 + 50/100 =
    // 2.5.
    return DecodeQuality(static_cast<int>(tenths / 10), static_cast<int>(tenths % 10) * 10);
}

int DelayMicroseconds(float delayMs) {
    const double us = static_cast<double>(delayMs) * 1000.0;
    // Written as a negated test so that NaN, for which every comparison is false, also gives 0.
    if (!(us > 0.0)) return 0;
    if (us >= 65535.0) return 65535;
    return static_cast<int>(std::lround(us));
}

std::array<std::uint8_t, 3> EncodeDelay(float delayMs) {
    const int micros = DelayMicroseconds(delayMs);
    // 5100 us gives {5, 0, 100}. The cap of 65535 gives {65, 2, 23}, since 535 is 0x217.
    const int beyond = micros % 1000;
    return {static_cast<std::uint8_t>(micros / 1000), static_cast<std::uint8_t>(beyond >> 8),
            static_cast<std::uint8_t>(beyond & 0xFF)};
}

std::uint8_t EncodeSignedByte(float value) {
    // Conversion to int truncates toward zero: -3.7 goes out as -3, the byte 0xFD.
    return static_cast<std::uint8_t>(static_cast<std::int8_t>(static_cast<int>(value)));
}

void AppendBe16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

void AppendLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    // Low byte first: 0x12345678 appends 78 56 34 12.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

ChannelRange ClampRange(int first, int last) {
    ChannelRange range;
    // Invalid input returns the default range, first 0 and last -1, whose count is 0. (3, 20)
    // gives 3..15.
    if (first < 0 || first > kLastChannel || last < first) return range;
    range.first = first;
    range.last = std::min(last, kLastChannel);
    return range;
}

bool BuildRangePayload(std::uint8_t scene, std::uint8_t source, int first, int last,
                       std::vector<std::uint8_t>& out,
                       const std::function<void(int channel)>& entry) {
    out.clear();
    if (first < 0 || first > kLastChannel) return false;
    // A last channel below the first sends the header with no entries: (5, 2) gives {scene,
    // source, 5, 2}.
    if (last < first) {
        out = {scene, source, static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(last)};
        return true;
    }
    const ChannelRange range = ClampRange(first, last);
    out = {scene, source, static_cast<std::uint8_t>(range.first),
           static_cast<std::uint8_t>(range.last)};
    // entry runs once for each channel in ascending order, after the four header bytes are already
    // in out.
    for (int channel = range.first; channel <= range.last; ++channel) entry(channel);
    return true;
}

}  // namespace kavelo
