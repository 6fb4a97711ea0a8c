#include "LstmKernels.h"

#if VANTOR_HAS_X86_KERNELS
// Standard headers first, so none of their inline functions is compiled for
// this instruction set.
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <limits>

#if defined(__clang__)
#pragma clang attribute push (__attribute__ ((target ("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target ("avx2,fma")
#endif

// The AVX2 step, shaped for 16 vector registers.
//
// The step is the 32 x 128 product of the previous hidden state with the
// recurrent weights, then the activations. The product is taken in two
// halves of the hidden units, each with all four gates: 2 lane groups x 4
// gates = 8 accumulators, one broadcast and the weights as memory operands,
// so nothing spills. Eight chains of multiply-adds are as many as keep the
// multiply-add units busy at their latency, and because a half holds every
// gate of its units, the first half's activations are written before the
// second half's product, which can start under them. The new hidden values
// go to a scratch row until both halves have read the old ones.
//
// Every sum and product is formed in the order the shared form
// (LstmKernelImpl.h) compiles to with multiply-add, so the result is the
// same bit for bit as before this kernel had its own shape: the
// exponential, the tanh and the gate sums are the shared form's, only
// scheduled differently. The activations keep their exact divisions: a
// reciprocal estimate with a Newton step saves about 6 % of the step on
// AMD Zen 1, and would move every render by a few ulp.

namespace
{
constexpr int units = LstmLayer::hiddenSize;
constexpr int width = 8;

constexpr float expUpperLimit = 88.3762589f;
constexpr float expLowerLimit = -88.3762589f;
constexpr float log2OfE = 1.44269502f;
constexpr float ln2High = 0.693359375f;
constexpr float ln2Low = 0.000212194442f;
constexpr float roundingMagic = 12582912.0f; // 1.5 * 2^23: adding it rounds to an integer, ties to even
constexpr float smallTanhLimit = 0.625f;

inline __m256 constant (float value) noexcept { return _mm256_set1_ps (value); }

// The activations are written for several vectors at once, one operation
// for all of them before the next: each is a long chain of dependent
// operations, and side by side in the instruction stream the chains
// overlap in a reorder window that could not reach from one to the next
// (on processors that split 256-bit operations, the window holds few of
// them).
#define VANTOR_EACH(k, count) _Pragma ("GCC unroll 16") for (int k = 0; k < (count); ++k)

// Cephes-style exponential of arguments already within the limits, in place.
template <int count>
inline void exponentialsWithinLimits (__m256 (&v)[count]) noexcept
{
    __m256 rounded[count], r[count], p[count];
    VANTOR_EACH (k, count)
        rounded[k] = _mm256_max_ps (_mm256_fmadd_ps (v[k], constant (log2OfE), constant (roundingMagic)),
                                    constant (roundingMagic - 127.0f));
    VANTOR_EACH (k, count)
    {
        const __m256 n = _mm256_sub_ps (rounded[k], constant (roundingMagic));
        r[k] = _mm256_fmadd_ps (n, constant (ln2Low), _mm256_fnmadd_ps (n, constant (ln2High), v[k]));
    }
    VANTOR_EACH (k, count)
        p[k] = _mm256_fmadd_ps (r[k], constant (0.00139977958f), constant (0.00839556288f));
    VANTOR_EACH (k, count)
        p[k] = _mm256_fmadd_ps (r[k], p[k], constant (0.0416654013f));
    VANTOR_EACH (k, count)
        p[k] = _mm256_fmadd_ps (r[k], p[k], constant (0.166662768f));
    VANTOR_EACH (k, count)
        p[k] = _mm256_fmadd_ps (r[k], p[k], constant (0.5f));
    VANTOR_EACH (k, count)
        p[k] = _mm256_fmadd_ps (_mm256_mul_ps (r[k], r[k]), p[k], _mm256_add_ps (r[k], constant (1.0f)));
    VANTOR_EACH (k, count)
    {
        const __m256i power = _mm256_slli_epi32 (_mm256_add_epi32 (_mm256_castps_si256 (rounded[k]), _mm256_set1_epi32 (127)), 23);
        v[k] = _mm256_mul_ps (p[k], _mm256_castsi256_ps (power));
    }
}

// Sigmoids of the first sigmoidCount vectors and tanh of the rest, in place.
template <int sigmoidCount, int tanhCount>
inline void activate (__m256 (&v)[sigmoidCount + tanhCount]) noexcept
{
    constexpr int count = sigmoidCount + tanhCount;
    // (At least one element each: an empty array is not standard.)
    constexpr int tanhSize = tanhCount > 0 ? tanhCount : 1, sigmoidSize = sigmoidCount > 0 ? sigmoidCount : 1;
    __m256 e[count], sign[tanhSize], z[tanhSize], small[tanhSize], overflow[sigmoidSize];

    VANTOR_EACH (k, sigmoidCount)
    {
        const __m256 negated = _mm256_xor_ps (v[k], constant (-0.0f));
        // From the upper limit on the exponential is infinite and the gate exactly 0.
        overflow[k] = _mm256_cmp_ps (negated, constant (expUpperLimit), _CMP_GE_OQ);
        e[k] = _mm256_max_ps (_mm256_min_ps (negated, constant (expUpperLimit)), constant (expLowerLimit));
    }
    VANTOR_EACH (k, tanhCount)
    {
        sign[k] = _mm256_and_ps (v[sigmoidCount + k], constant (-0.0f));
        z[k] = _mm256_andnot_ps (constant (-0.0f), v[sigmoidCount + k]);
        e[sigmoidCount + k] = _mm256_min_ps (_mm256_add_ps (z[k], z[k]), constant (expUpperLimit));
    }
    exponentialsWithinLimits (e);
    VANTOR_EACH (k, tanhCount)
    {
        const __m256 z2 = _mm256_mul_ps (z[k], z[k]);
        __m256 polynomial = _mm256_fnmadd_ps (constant (0.00570498872f), z2, constant (0.020639088f));
        polynomial = _mm256_fmadd_ps (z2, polynomial, constant (-0.0537397154f));
        polynomial = _mm256_fmadd_ps (z2, polynomial, constant (0.133314416f));
        polynomial = _mm256_fmadd_ps (z2, polynomial, constant (-0.333332807f));
        small[k] = _mm256_fmadd_ps (_mm256_mul_ps (z[k], z2), polynomial, z[k]);
    }
    VANTOR_EACH (k, sigmoidCount)
    {
        const __m256 exponential = _mm256_blendv_ps (e[k], constant (std::numeric_limits<float>::infinity()), overflow[k]);
        v[k] = _mm256_div_ps (constant (1.0f), _mm256_add_ps (exponential, constant (1.0f)));
    }
    VANTOR_EACH (k, tanhCount)
    {
        const __m256 large = _mm256_sub_ps (constant (1.0f), _mm256_div_ps (constant (2.0f), _mm256_add_ps (e[sigmoidCount + k], constant (1.0f))));
        const __m256 t = _mm256_blendv_ps (large, small[k], _mm256_cmp_ps (z[k], constant (smallTanhLimit), _CMP_LT_OQ));
        v[sigmoidCount + k] = _mm256_or_ps (t, sign[k]);
    }
}

// The four gate sums (forget, input, output, candidate) of two lane groups
// from firstUnit on, as eight named accumulators so that they stay in
// registers.
struct HalfSums
{
    __m256 forget[2], input[2], output[2], candidate[2];
};

inline HalfSums halfProduct (const LstmLayer& layer, int firstUnit, __m256 x0, __m256 x1) noexcept
{
    const auto start = [&] (const float (&w)[LstmLayer::inputSize][units], const float* bias, int offset)
    {
        return _mm256_fmadd_ps (_mm256_load_ps (&w[1][offset]), x1,
                                _mm256_fmadd_ps (_mm256_load_ps (&w[0][offset]), x0, _mm256_load_ps (bias + offset)));
    };
    const int a = firstUnit, b = firstUnit + width;
    __m256 f0 = start (layer.Wf, layer.bf, a), f1 = start (layer.Wf, layer.bf, b);
    __m256 i0 = start (layer.Wi, layer.bi, a), i1 = start (layer.Wi, layer.bi, b);
    __m256 o0 = start (layer.Wo, layer.bo, a), o1 = start (layer.Wo, layer.bo, b);
    __m256 c0 = start (layer.Wc, layer.bc, a), c1 = start (layer.Wc, layer.bc, b);

    const float* uf = &layer.Uf[0][a];
    const float* ui = &layer.Ui[0][a];
    const float* uo = &layer.Uo[0][a];
    const float* uc = &layer.Uc[0][a];
#pragma GCC unroll 32
    for (int j = 0; j < units; ++j)
    {
        const __m256 h = _mm256_broadcast_ss (layer.h + j);
        const int row = j * units;
        f0 = _mm256_fmadd_ps (_mm256_load_ps (uf + row), h, f0);
        f1 = _mm256_fmadd_ps (_mm256_load_ps (uf + row + width), h, f1);
        i0 = _mm256_fmadd_ps (_mm256_load_ps (ui + row), h, i0);
        i1 = _mm256_fmadd_ps (_mm256_load_ps (ui + row + width), h, i1);
        o0 = _mm256_fmadd_ps (_mm256_load_ps (uo + row), h, o0);
        o1 = _mm256_fmadd_ps (_mm256_load_ps (uo + row + width), h, o1);
        c0 = _mm256_fmadd_ps (_mm256_load_ps (uc + row), h, c0);
        c1 = _mm256_fmadd_ps (_mm256_load_ps (uc + row + width), h, c1);
    }
    return { { f0, f1 }, { i0, i1 }, { o0, o1 }, { c0, c1 } };
}

// Activations and state update of the two lane groups; adds their share of
// the dense output.
inline __m256 halfUpdate (LstmLayer& layer, const DenseLayer& dense, int firstUnit, const HalfSums& sums,
                          float* nextHidden, __m256 output) noexcept
{
    __m256 gates[8] = { sums.forget[0], sums.forget[1], sums.input[0],     sums.input[1],
                        sums.output[0], sums.output[1], sums.candidate[0], sums.candidate[1] };
    activate<6, 2> (gates);
    __m256 cells[2];
    VANTOR_EACH (group, 2)
    {
        const int offset = firstUnit + group * width;
        cells[group] = _mm256_fmadd_ps (gates[2 + group], gates[6 + group], _mm256_mul_ps (gates[group], _mm256_load_ps (layer.c + offset)));
        _mm256_store_ps (layer.c + offset, cells[group]);
    }
    __m256 squashed[2] = { cells[0], cells[1] };
    activate<0, 2> (squashed);
    VANTOR_EACH (group, 2)
    {
        const int offset = firstUnit + group * width;
        const __m256 hidden = _mm256_mul_ps (gates[4 + group], squashed[group]);
        _mm256_store_ps (nextHidden + offset, hidden);
        output = _mm256_fmadd_ps (hidden, _mm256_load_ps (dense.w + offset), output);
    }
    return output;
}
#undef VANTOR_EACH
} // namespace

float lstmForwardStepAvx2 (LstmLayer& layer, const DenseLayer& dense, float sample, float conditioning) noexcept
{
    const __m256 x0 = _mm256_set1_ps (sample);
    const __m256 x1 = _mm256_set1_ps (conditioning);
    alignas (32) float nextHidden[units];

    constexpr int halfUnits = 2 * width;
    __m256 output = _mm256_setzero_ps();
    const HalfSums first = halfProduct (layer, 0, x0, x1);
    output = halfUpdate (layer, dense, 0, first, nextHidden, output);
    const HalfSums second = halfProduct (layer, halfUnits, x0, x1);
    output = halfUpdate (layer, dense, halfUnits, second, nextHidden, output);
    std::memcpy (layer.h, nextHidden, sizeof nextHidden);

    // Lane by lane from the first, as the shared form sums.
    alignas (32) float lanes[width];
    _mm256_store_ps (lanes, output);
    float total = 0.0f;
    for (float lane : lanes)
        total += lane;
    return total + dense.bias + sample;
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
