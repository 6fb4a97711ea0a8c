#include "RealFft.h"

#include <cstring>
#include <new>

namespace Vantor
{
FftwFloats allocateFloats (int count)
{
    FftwFloats data (fftwf_alloc_real ((size_t) count));
    if (data == nullptr)
        throw std::bad_alloc();
    std::memset (data.get(), 0, sizeof (float) * (size_t) count);
    return data;
}

FftwComplexes allocateComplexes (int count)
{
    FftwComplexes data (fftwf_alloc_complex ((size_t) count));
    if (data == nullptr)
        throw std::bad_alloc();
    std::memset (data.get(), 0, sizeof (fftwf_complex) * (size_t) count);
    return data;
}

RealFft::RealFft (int sizeToUse) : size (sizeToUse)
{
    // Once made thread safe, every planner call in the process (ours on
    // several instances' threads, the framework's convolution) takes FFTW's
    // own lock. Asking again is harmless.
    fftwf_make_planner_thread_safe();

    // Planned on arrays from FFTW's allocator: every array passed later comes
    // from it too, so the alignment matches. Estimated, not measured: the plan
    // is the same on every run, and so is the sound.
    auto time = allocateFloats (size);
    auto spectrum = allocateComplexes (getNumBins());
    forwardPlan = fftwf_plan_dft_r2c_1d (size, time.get(), spectrum.get(), FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_c2r_1d (size, spectrum.get(), time.get(), FFTW_ESTIMATE);
    if (forwardPlan == nullptr || inversePlan == nullptr)
        throw std::bad_alloc();
}

RealFft::~RealFft()
{
    fftwf_destroy_plan (forwardPlan);
    fftwf_destroy_plan (inversePlan);
}

void RealFft::forward (const float* time, fftwf_complex* spectrum) const noexcept
{
    // Out of place, a real-to-complex plan leaves its input as it was.
    fftwf_execute_dft_r2c (forwardPlan, const_cast<float*> (time), spectrum);
}

void RealFft::inverse (fftwf_complex* spectrum, float* time) const noexcept
{
    fftwf_execute_dft_c2r (inversePlan, spectrum, time);
}
} // namespace Vantor
