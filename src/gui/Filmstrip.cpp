#include "Filmstrip.h"

namespace Gui
{
juce::Image loadEmbeddedImage (const void* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

void Filmstrip::setImage (juce::Image newImage, int numFrames)
{
    image = std::move (newImage);
    frameCount = image.isValid() ? numFrames : 0;
    isHorizontal = true;
    frameWidth = frameCount > 0 ? image.getWidth() / frameCount : 0;
    frameHeight = image.getHeight();
}

void Filmstrip::drawFramePart (juce::Graphics& g, int frame, juce::Rectangle<float> partShare,
                               juce::Rectangle<int> destination) const
{
    if (! isValid() || destination.isEmpty())
        return;

    const auto index = juce::jlimit (0, frameCount - 1, frame);
    const auto source = juce::Rectangle<float> ((float) frameWidth * partShare.getX(),
                                                (float) frameHeight * partShare.getY(),
                                                (float) frameWidth * partShare.getWidth(),
                                                (float) frameHeight * partShare.getHeight())
                            .toNearestInt();
    g.drawImage (image, destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
                 index * frameWidth + source.getX(), source.getY(), source.getWidth(), source.getHeight());
}

void Filmstrip::drawFrame (juce::Graphics& g, int frame, juce::Rectangle<int> destination) const
{
    if (! isValid() || destination.isEmpty())
        return;

    const auto index = juce::jlimit (0, frameCount - 1, frame);
    g.drawImage (image, destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
                 index * frameWidth, 0, frameWidth, frameHeight);
}
} // namespace Gui
