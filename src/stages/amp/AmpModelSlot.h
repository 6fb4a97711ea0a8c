#pragma once

#include "stages/models/UserModelSlot.h"

// The amp's model files are read and played as any stage's.
using AmpModelLoader = UserModelLoader;

// The amp's model slot: the built-in amp network or a user's amp model,
// whose level is matched to the built-in amp's and whose input drive, for a
// capture without a knob input, is unity at the Pre-amp knob's default.
class AmpModelSlot : public UserModelSlot
{
public:
    // The RMS level of the built-in amp (Pre-amp 0.5, tone stack flat,
    // master 0 dB, gate open, nothing else on) over the bundled demo DI clip
    // (-27.2 dBFS RMS at 48 kHz), read from vantor-render's output.
    static constexpr double builtInLoudnessDb = -23.3;
    // AmpProcessor::defaultPreamp.
    static constexpr float preampAtUnity = 0.5f;

    AmpModelSlot() : UserModelSlot ({ "amp", builtInLoudnessDb, preampAtUnity }) {}
};
