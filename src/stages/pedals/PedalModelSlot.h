#pragma once

#include "stages/models/UserModelSlot.h"

// The Faux-tin's model slot: the built-in overdrive network or a user's pedal
// capture, whose level is matched to the built-in pedal's and whose input
// drive, for a capture without a knob input, is unity at the Overdrive
// knob's default.
class PedalModelSlot : public UserModelSlot
{
public:
    // The RMS level of the built-in Faux-tin (Overdrive 0.2, tone and level
    // 0 dB, the other pedals off, gate open, amp, EQ and cabinet off) over
    // the bundled demo DI clip (-27.2 dBFS RMS at 48 kHz), read from
    // vantor-render's output, as the amp's level was (AmpModelSlot).
    static constexpr double builtInLoudnessDb = -18.6;
    // TS808Processor::defaultOverdrive.
    static constexpr float overdriveAtUnity = 0.2f;

    PedalModelSlot() : UserModelSlot ({ "pedal", builtInLoudnessDb, overdriveAtUnity }) {}
};
