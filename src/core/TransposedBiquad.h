#pragma once

namespace Vantor
{
// One second-order section in transposed direct form II, with its own
// coefficients (a0 normalised to 1) and state: for the analysis filters that
// run outside the chain, sample by sample, at float or double precision.
template <typename Sample>
struct TransposedBiquad
{
    Sample b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    Sample s1 = 0, s2 = 0;

    Sample process (Sample x) noexcept
    {
        const auto y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};
} // namespace Vantor
