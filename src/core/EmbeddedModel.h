#pragma once

#include <juce_core/juce_core.h>

#if VANTOR_HAS_BINARY_DATA
 #include "BinaryData.h"
#endif

namespace Vantor
{
// Hands the embedded resource of that name to the model's loadModel (data,
// size). Without the resource nothing is loaded and the model keeps passing
// its converted input.
template <typename Model>
void loadEmbeddedModel (Model& model, const char* resourceName)
{
#if VANTOR_HAS_BINARY_DATA
    int size = 0;
    if (const auto* data = BinaryData::getNamedResource (resourceName, size))
        model.loadModel (data, (size_t) size);
#else
    juce::ignoreUnused (model, resourceName);
#endif
}
} // namespace Vantor
