#pragma once

#include <juce_dsp/juce_dsp.h>

namespace Vantor
{
// What a chain stage's update sees besides its own parameter record: the
// facts of the running configuration that filters and ramps depend on.
//
// Every chain stage offers the same calls (src/README.md, "Stage contract"):
//   static void addParameters (layout or group, Record&);      // once, at construction
//   void prepare (const juce::dsp::ProcessSpec&);              // may allocate
//   void reset() noexcept;
//   void update (const Record&, const StageContext&) noexcept; // audio thread, between blocks
//   void process (const juce::dsp::ProcessContextReplacing<float>&) noexcept;
//   int getLatencySamples() const noexcept;
// A switched-off stage is still called, with the process context marked
// bypassed; it then outputs its input delayed by exactly getLatencySamples(),
// so the chain's latency never depends on what is switched on.
struct StageContext
{
    double sampleRate = 44100.0;
};
} // namespace Vantor
