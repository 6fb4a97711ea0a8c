#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{
// Decodes an embedded image once per process: the image cache is keyed by the
// data pointer, so every editor opened later shares the same pixels.
juce::Image loadEmbeddedImage (const void* data, int size);

// One image holding all visual states of a control side by side.
struct Filmstrip
{
    juce::Image image;
    int frameCount = 0;
    bool isHorizontal = true;
    int frameWidth = 0;
    int frameHeight = 0;

    void setImage (juce::Image newImage, int numFrames);
    bool isValid() const noexcept { return image.isValid() && frameCount > 0; }

    // Scales frame `frame` (clamped to the strip) into `destination`.
    void drawFrame (juce::Graphics& g, int frame, juce::Rectangle<int> destination) const;
    // Scales a part of the frame, given as shares of the frame's width and
    // height, into `destination`.
    void drawFramePart (juce::Graphics& g, int frame, juce::Rectangle<float> partShare,
                        juce::Rectangle<int> destination) const;
};
} // namespace Gui
