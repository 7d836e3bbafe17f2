#pragma once

// The Q of a bell band as other programs mean it and as the amplifier means it.
//
// The amplifier's bell is its own design (the one our response curves draw):
// its Q sets the band's lower edge angle. Room EQ Wizard ("Generic"
// equaliser), Equalizer APO and every filter list we read or write speak the
// RBJ cookbook's peaking filter, whose Q gives the half-gain bandwidth f0 / Q.
// Both designs are the same family of biquads; for the same centre and gain
// they draw the same curve when
//
//     amplifier Q = RBJ Q x 10^(|gain dB| / 40)
//
// (x2.0 at +-12 dB, x1.41 at +-6 dB), exactly so far below the sample rate.
// Towards the top octaves the two designs map frequency differently; the
// conversion solves the amplifier's design for the angle that makes the two
// curves identical at its 48 kHz rate, so that the identity holds there too.
//
// The model, the wire and profile files keep the amplifier's Q; only filter
// lists of other programs are converted, here and nowhere else. A 0 dB band
// draws nothing whatever its Q, so it keeps its Q unchanged.
namespace kavelo {

// The amplifier's processing rate, at which its bell is designed.
inline constexpr double kBellSampleRate = 48000.0;

// The amplifier's Q for an RBJ peaking filter of the same centre and gain.
// Not a number when a value is not finite or a Q is not above 0.
double AmplifierQFromRbj(double rbjQ, double gainDb, double freqHz);

// The RBJ Q of the amplifier's bell; the inverse of AmplifierQFromRbj.
double RbjQFromAmplifier(double amplifierQ, double gainDb, double freqHz);

}  // namespace kavelo
