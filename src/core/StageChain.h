#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Vantor
{
// The chain stages in a fixed order, each called on every block. A stage
// whose switch is off is still called, with its context marked bypassed, and
// answers by passing its input delayed by its own latency (StageContext.h),
// so the chain's latency is the sum of the stages' whatever is switched.
template <typename... Stages>
class StageChain
{
public:
    static constexpr size_t numStages = sizeof... (Stages);

    template <size_t Index> auto& get() noexcept { return std::get<Index> (stages); }
    template <size_t Index> const auto& get() const noexcept { return std::get<Index> (stages); }

    template <size_t Index> void setBypassed (bool shouldBeBypassed) noexcept { bypassed[Index] = shouldBeBypassed; }
    template <size_t Index> bool isBypassed() const noexcept { return bypassed[Index]; }

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        std::apply ([&spec] (auto&... stage) { (stage.prepare (spec), ...); }, stages);
    }

    void reset() noexcept
    {
        std::apply ([] (auto&... stage) { (stage.reset(), ...); }, stages);
    }

    // After a whole-state change, while the output is silent: the stages
    // with level ramps jump to their targets (those without have nothing to skip).
    void skipRamps() noexcept
    {
        std::apply ([] (auto&... stage) { (skipRampsOf (stage), ...); }, stages);
    }

    int getLatencySamples() const noexcept
    {
        return std::apply ([] (const auto&... stage) { return (0 + ... + stage.getLatencySamples()); }, stages);
    }

    // Runs every stage in order; afterStage (std::integral_constant<size_t, I>)
    // is called once stage I has run, for taps between stages.
    template <typename AfterStage>
    void process (const juce::dsp::ProcessContextReplacing<float>& context, AfterStage&& afterStage) noexcept
    {
        processFrom (context, afterStage, std::make_index_sequence<numStages>());
    }

    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
    {
        process (context, [] (auto) {});
    }

private:
    template <typename Stage, typename = void>
    struct HasRamps : std::false_type {};
    template <typename Stage>
    struct HasRamps<Stage, std::void_t<decltype (std::declval<Stage&>().skipRamps())>> : std::true_type {};

    template <typename Stage>
    static void skipRampsOf (Stage& stage) noexcept
    {
        if constexpr (HasRamps<Stage>::value)
            stage.skipRamps();
    }

    template <typename AfterStage, size_t... Indices>
    void processFrom (const juce::dsp::ProcessContextReplacing<float>& context, AfterStage& afterStage,
                      std::index_sequence<Indices...>) noexcept
    {
        (processOne<Indices> (context, afterStage), ...);
    }

    template <size_t Index, typename AfterStage>
    void processOne (const juce::dsp::ProcessContextReplacing<float>& context, AfterStage& afterStage) noexcept
    {
        auto stageContext = context;
        stageContext.isBypassed = bypassed[Index] || context.isBypassed;
        std::get<Index> (stages).process (stageContext);
        afterStage (std::integral_constant<size_t, Index>());
    }

    std::tuple<Stages...> stages;
    std::array<bool, numStages> bypassed {};
};
} // namespace Vantor
