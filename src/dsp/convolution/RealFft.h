#pragma once

#include <fftw3.h>

#include <memory>

namespace Vantor
{
// Arrays FFTW may run its plans on: allocated by FFTW, so they have the
// alignment the plans were made for (a plan run on differently aligned
// arrays is undefined behaviour).
struct FftwDeleter
{
    void operator() (void* data) const noexcept { fftwf_free (data); }
};
using FftwFloats = std::unique_ptr<float[], FftwDeleter>;
using FftwComplexes = std::unique_ptr<fftwf_complex[], FftwDeleter>;

FftwFloats allocateFloats (int count);       // zeroed
FftwComplexes allocateComplexes (int count); // zeroed

// One real transform size, forward (real to half spectrum) and inverse, out
// of place. Making one plans it (never on the audio thread: FFTW's planner
// allocates and takes a lock; it is made safe against other threads' planners,
// the framework's included). Running a plan is safe on any thread, several at
// once, and allocates nothing for the arrays above.
class RealFft
{
public:
    explicit RealFft (int size);
    ~RealFft();

    int getSize() const noexcept { return size; }
    int getNumBins() const noexcept { return size / 2 + 1; }

    // Unscaled, as FFTW: inverse (forward (x)) is size * x.
    void forward (const float* time, fftwf_complex* spectrum) const noexcept;
    // Overwrites the spectrum.
    void inverse (fftwf_complex* spectrum, float* time) const noexcept;

private:
    const int size;
    fftwf_plan forwardPlan = nullptr, inversePlan = nullptr;

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;
};
} // namespace Vantor
