/*
 * Turns reply bytes from the amplifier back into EQ, delay and per-channel values. It uses
 * DspEncoding's DecodeQuality and DecodeGain, so decoded values match what WireQuality and
 * WireGain predict.
 */
#include "device/DspDecoding.h"

#include "device/DspEncoding.h"

namespace kavelo {

EqBand DecodeEqBand(const ReplyPayload& p, int at) {
    EqBand band;
    band.frequency = p.Be16(at);
    band.q = DecodeQuality(p[at + 2], p[at + 3]);
    band.gain = DecodeGain(p[at + 4], p[at + 5]);
    return band;
}

// Whole milliseconds plus a 16-bit microsecond count: 5, 0x00, 0x64 gives 5 + 100/1000 = 5.1 ms,
// the inverse of EncodeDelay.
float DecodeDelay(int wholeMs, int microsHigh, int microsLow) {
    return static_cast<float>(wholeMs + (microsHigh * 256 + microsLow) / 1000.0);
}

const ChannelReply& ChannelReplyOf(std::uint8_t subcmd) {
    static const ChannelReply kMute{"DSP_MUTE_CH", "ch(%d), mute(%d)\n"};
    static const ChannelReply kPhase{"Get DSP_PHASE_CH", "ch(%d), phase(%d)\n"};
    static const ChannelReply kType{nullptr, "ch(%d), ch_type(%d)\n"};
    static const ChannelReply kBypass{"DSP_EQ_BYPASS", "ch(%d), bypass(%d)\n"};
    static const ChannelReply kSolo{"DSP_CH_SOLO", "ch(%d), solo(%d)\n"};
    // Any subcommand other than the four listed gets the solo record; the records are function
    // statics, so the returned references stay valid.
    switch (subcmd) {
        case 0x09:
            return kMute;
        case 0x0A:
            return kPhase;
        case 0x0D:
            return kType;
        case 0x12:
            return kBypass;
        default:
            return kSolo;
    }
}

}  // namespace kavelo
