#pragma once

// The forward step and activations, written once over a lane type and
// compiled by each kernel translation unit with its own instruction set.
// Everything here has internal linkage: an inline function shared between a
// baseline unit and an AVX unit could otherwise be merged by the linker into
// the AVX copy and run on a machine without AVX.

#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE__))
#include <immintrin.h>
#define VANTOR_X86_MIN_MAX 1
#else
#define VANTOR_X86_MIN_MAX 0
#endif

#include "LstmNetwork.h"

namespace
{
template <int width>
struct Lanes;

// One lane: plain floats, for compilers without vector extensions.
template <>
struct Lanes<1>
{
    using Float = float;
    using Int = std::int32_t;

    static Float load (const float* source) noexcept { return *source; }
    static void store (float* destination, Float value) noexcept { *destination = value; }
    static Float broadcast (float value) noexcept { return value; }
    static Float fromBits (Int bits) noexcept
    {
        Float value;
        std::memcpy (&value, &bits, sizeof value);
        return value;
    }
    static Int toBits (Float value) noexcept
    {
        Int bits;
        std::memcpy (&bits, &value, sizeof bits);
        return bits;
    }
    static float sum (Float value) noexcept { return value; }
    // The ternaries are exactly what the processor's min and max instructions
    // do, NaN and signed zeros included.
    static Float minimum (Float a, Float b) noexcept { return a < b ? a : b; }
    static Float maximum (Float a, Float b) noexcept { return a > b ? a : b; }
    // 2^n from n + roundingMagic, whose low mantissa bits hold n.
    static Float powerOfTwoFromRounded (Float rounded) noexcept
    {
        return fromBits (static_cast<Int> ((static_cast<std::uint32_t> (toBits (rounded)) + 127u) << 23));
    }
};

#if defined(__GNUC__) || defined(__clang__)
// The vector types are spelled out per width: GCC drops vector_size on a
// type that depends on a template parameter.
typedef float Float4 __attribute__ ((vector_size (16)));
typedef std::int32_t Int4 __attribute__ ((vector_size (16)));
typedef float Float8 __attribute__ ((vector_size (32)));
typedef std::int32_t Int8 __attribute__ ((vector_size (32)));
typedef float Float16 __attribute__ ((vector_size (64)));
typedef std::int32_t Int16 __attribute__ ((vector_size (64)));

template <typename FloatVector, typename IntVector, int width>
struct VectorLanes
{
    using Float = FloatVector;
    using Int = IntVector;

    static Float load (const float* source) noexcept
    {
        Float value;
        std::memcpy (&value, source, sizeof value);
        return value;
    }
    static void store (float* destination, Float value) noexcept { std::memcpy (destination, &value, sizeof value); }
    // Subtracting zero folds away, unlike adding it (which must turn -0 into +0).
    static Float broadcast (float value) noexcept { return value - Float {}; }
    static Float fromBits (Int bits) noexcept { return (Float) bits; }
    static Int toBits (Float value) noexcept { return (Int) value; }
    // GCC does not turn vector ternaries into min and max instructions; the
    // x86 widths below use them directly.
    static Float minimum (Float a, Float b) noexcept { return a < b ? a : b; }
    static Float maximum (Float a, Float b) noexcept { return a > b ? a : b; }
    static Float powerOfTwoFromRounded (Float rounded) noexcept
    {
        typedef std::uint32_t UnsignedInt __attribute__ ((vector_size (sizeof (Float))));
        return (Float) (((UnsignedInt) rounded + 127u) << 23);
    }
    static float sum (Float value) noexcept
    {
        float total = 0.0f;
        for (int lane = 0; lane < width; ++lane)
            total += value[lane];
        return total;
    }
};

template <>
struct Lanes<4> : VectorLanes<Float4, Int4, 4>
{
#if VANTOR_X86_MIN_MAX
    static Float minimum (Float a, Float b) noexcept { return (Float) _mm_min_ps ((__m128) a, (__m128) b); }
    static Float maximum (Float a, Float b) noexcept { return (Float) _mm_max_ps ((__m128) a, (__m128) b); }
#endif
};
// The wider widths' instructions exist only in units compiled for them:
// templates, so that other units never compile their bodies.
template <>
struct Lanes<8> : VectorLanes<Float8, Int8, 8>
{
#if VANTOR_X86_MIN_MAX
    template <typename F>
    static F minimum (F a, F b) noexcept { return (F) _mm256_min_ps ((__m256) a, (__m256) b); }
    template <typename F>
    static F maximum (F a, F b) noexcept { return (F) _mm256_max_ps ((__m256) a, (__m256) b); }
#endif
};
template <>
struct Lanes<16> : VectorLanes<Float16, Int16, 16>
{
#if VANTOR_X86_MIN_MAX
    // The zero-masking forms: the plain ones start from an undefined vector
    // that GCC 12 reports as uninitialised. An all-ones mask compiles away.
    template <typename F>
    static F minimum (F a, F b) noexcept { return (F) _mm512_maskz_min_ps (0xffff, (__m512) a, (__m512) b); }
    template <typename F>
    static F maximum (F a, F b) noexcept { return (F) _mm512_maskz_max_ps (0xffff, (__m512) a, (__m512) b); }
#endif
};
#endif

constexpr float expUpperLimit = 88.3762589f;
constexpr float expLowerLimit = -88.3762589f;
constexpr float log2OfE = 1.44269502f;
constexpr float ln2High = 0.693359375f;
constexpr float ln2Low = 0.000212194442f;
constexpr float exponentBias = 127.0f;
constexpr float roundingMagic = 12582912.0f; // 1.5 * 2^23: adding it rounds to an integer, ties to even

// Cephes-style exponential: range reduction by ln 2, a degree-5 polynomial,
// and 2^n put straight into the exponent field. The argument must already lie
// within the limits; at the lower one n is -127, whose exponent field of zero
// makes the result exactly 0.
template <typename L>
inline typename L::Float exponentialWithinLimits (typename L::Float clamped) noexcept
{
    using Float = typename L::Float;
    // Adding the magic number rounds to an integer n held in the low mantissa
    // bits; the floor keeps 2^n from wrapping into the sign bit (reachable
    // only when rounding lands exactly on -127.5).
    const Float rounded = L::maximum (clamped * log2OfE + roundingMagic, L::broadcast (roundingMagic - exponentBias));
    const Float n = rounded - roundingMagic;
    const Float r = clamped - n * ln2High + n * ln2Low;
    const Float polynomial = 0.166662768f + r * (0.0416654013f + r * (0.00839556288f + r * 0.00139977958f));
    const Float p = 1.0f + r + r * r * (0.5f + r * polynomial);
    return p * L::powerOfTwoFromRounded (rounded);
}

template <typename L>
inline typename L::Float approximateExp (typename L::Float x) noexcept
{
    using Float = typename L::Float;
    const Float upper = L::broadcast (expUpperLimit);
    const Float result = exponentialWithinLimits<L> (L::maximum (L::minimum (x, upper), L::broadcast (expLowerLimit)));
    // At the upper limit n rounds to 127, not 128, so overflow is set apart.
    return x >= upper ? L::broadcast (std::numeric_limits<float>::infinity()) : result;
}

template <typename L>
inline typename L::Float approximateTanh (typename L::Float x) noexcept
{
    using Float = typename L::Float;
    using Int = typename L::Int;
    const Int bits = L::toBits (x);
    const Int signBit = bits & static_cast<std::int32_t> (0x80000000u);
    const Float z = L::fromBits (bits & 0x7fffffff);

    const Float z2 = z * z;
    const Float polynomial =
        -0.333332807f + z2 * (0.133314416f + z2 * (-0.0537397154f + z2 * (0.020639088f - 0.00570498872f * z2)));
    const Float small = z + z * z2 * polynomial;
    // 2z is never negative, and from the upper limit on the large form is
    // exactly 1 with or without the overflow to infinity, so one bound does.
    const Float twoZ = L::minimum (z + z, L::broadcast (expUpperLimit));
    const Float large = 1.0f - 2.0f / (exponentialWithinLimits<L> (twoZ) + 1.0f);
    const Float t = z < 0.625f ? small : large;
    return L::fromBits (L::toBits (t) | signBit);
}

template <typename L>
inline typename L::Float approximateSigmoid (typename L::Float x) noexcept
{
    return 1.0f / (1.0f + approximateExp<L> (-x));
}

// One time step. All four gates read the previous h; the gates are computed
// a few at a time so that each pass keeps about eight independent vector
// accumulators in flight (enough to hide the multiply-add latency without
// spilling registers), then the activations and the state update run per
// lane group. The loops are unrolled completely: in straight-line code the
// long dependency chains of the activations overlap across lane groups
// (about a quarter faster with 16 lanes).
template <int width>
float lstmForwardStep (LstmLayer& layer, const DenseLayer& dense, float sample, float conditioning) noexcept
{
    using L = Lanes<width>;
    using Float = typename L::Float;
    constexpr int units = LstmLayer::hiddenSize;
    constexpr int groups = units / width;
    constexpr int gatesPerPass = groups >= 8 ? 1 : 8 / groups;
    constexpr int gateCount = 4;
    static_assert (gateCount % gatesPerPass == 0, "passes must cover the gates exactly");

    const float* const inputWeights[gateCount] = { &layer.Wf[0][0], &layer.Wi[0][0], &layer.Wo[0][0], &layer.Wc[0][0] };
    const float* const recurrentWeights[gateCount] = { &layer.Uf[0][0], &layer.Ui[0][0], &layer.Uo[0][0], &layer.Uc[0][0] };
    const float* const biases[gateCount] = { layer.bf, layer.bi, layer.bo, layer.bc };
    float* const sums[gateCount] = { layer.ft, layer.it, layer.ot, layer.candidateSum };

    const Float x0 = L::broadcast (sample);
    const Float x1 = L::broadcast (conditioning);

    for (int firstGate = 0; firstGate < gateCount; firstGate += gatesPerPass)
    {
        Float accumulators[gatesPerPass][groups];

#pragma GCC unroll 16
        for (int gate = 0; gate < gatesPerPass; ++gate)
        {
            const float* const w = inputWeights[firstGate + gate];
#pragma GCC unroll 16
            for (int group = 0; group < groups; ++group)
            {
                const int offset = group * width;
                accumulators[gate][group] = L::load (biases[firstGate + gate] + offset)
                                            + L::load (w + offset) * x0 + L::load (w + units + offset) * x1;
            }
        }

#pragma GCC unroll 32
        for (int j = 0; j < units; ++j)
        {
            const Float previousHidden = L::broadcast (layer.h[j]);
#pragma GCC unroll 16
            for (int gate = 0; gate < gatesPerPass; ++gate)
            {
                const float* const row = recurrentWeights[firstGate + gate] + j * units;
#pragma GCC unroll 16
                for (int group = 0; group < groups; ++group)
                    accumulators[gate][group] += L::load (row + group * width) * previousHidden;
            }
        }

#pragma GCC unroll 16
        for (int gate = 0; gate < gatesPerPass; ++gate)
#pragma GCC unroll 16
            for (int group = 0; group < groups; ++group)
                L::store (sums[firstGate + gate] + group * width, accumulators[gate][group]);
    }

    Float output = L::broadcast (0.0f);
#pragma GCC unroll 16
    for (int group = 0; group < groups; ++group)
    {
        const int offset = group * width;
        const Float forget = approximateSigmoid<L> (L::load (layer.ft + offset));
        const Float input = approximateSigmoid<L> (L::load (layer.it + offset));
        const Float outputGate = approximateSigmoid<L> (L::load (layer.ot + offset));
        const Float candidate = approximateTanh<L> (L::load (layer.candidateSum + offset));
        const Float cell = input * candidate + forget * L::load (layer.c + offset);
        const Float hidden = outputGate * approximateTanh<L> (cell);

        L::store (layer.ft + offset, forget);
        L::store (layer.it + offset, input);
        L::store (layer.ot + offset, outputGate);
        L::store (layer.c + offset, cell);
        L::store (layer.h + offset, hidden);
        output += hidden * L::load (dense.w + offset);
    }

    return L::sum (output) + dense.bias + sample;
}
} // namespace
