#pragma once

// Which LSTM kernel the benchmarks run, and what the machine offers. The
// program takes --kernel=scalar|fourLane|avx2|avx512 (removed from the
// arguments before the benchmark library reads them) so that, say, the AVX2
// kernel is measured on a machine with AVX-512 too; without it every network
// runs the kernel chosen at run time. The choice and the machine's
// instruction sets are printed in the run's context.
#include <optional>
#include <string>

#include "dsp/neural/NeuralModelProcessor.h"
#include "processor/MainProcessor.h"

namespace BenchKernel
{
// Reads and removes --kernel=NAME from the arguments; false when NAME is
// unknown or its kernel does not run on this machine.
bool takeFromArguments (int& argc, char** argv);

// The forced kernel, if any.
std::optional<LstmNetwork::Kernel> forced();

// The kernel the networks run: the forced one or the run-time choice.
LstmNetwork::Kernel inUse();

// "avx2+fma", "avx512f+avx2+fma", "sse2", ...
std::string machineInstructionSets();

// Puts the forced kernel (if any) into every network of the element or processor.
void apply (NeuralModelProcessor& element);
void apply (MainProcessor& processor);
} // namespace BenchKernel
