// Every editor image is embedded under its resource name with the pixel size
// and frame layout the controls rely on.
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include "BinaryData.h"

TEST (EmbeddedImages, ExistWithTheirKindSizeAndFrames)
{
    struct Row { const char* resource; const char* kind; int width, height, frames; };
    const Row rows[] = {
        { "quillonaudiologo_png", "png", 500, 250, 1 },
        { "knobjcmspritesheet_png", "png", 17040, 142, 120 },
        { "knobroundspritesheet_png", "png", 12600, 105, 120 },
        { "knobts808spritesheet_png", "png", 17040, 142, 120 },
        { "TheBeastGateClosed_png", "png", 70, 50, 1 },
        { "TheBeastGateOpen_png", "png", 70, 50, 1 },
        { "VantorDefault_jpg", "jpg", 2600, 1300, 1 },
        { "VantorPedalsDefault_jpg", "jpg", 2600, 1300, 1 },
        { "VantorCabinetDefault_jpg", "jpg", 2600, 1300, 1 },
        { "TheHowlerBypass_png", "png", 498, 920, 1 },
        { "TheHowlerDefault_png", "png", 498, 920, 1 },
        { "TheHowlerFull_png", "png", 498, 920, 1 },
        { "tweakerbodyoff_png", "png", 408, 751, 1 },
        { "tweakerbodyon_png", "png", 408, 751, 1 },
        { "ts808bypassspritesheet_png", "png", 400, 161, 1 },
        { "ts808off_png", "png", 589, 1000, 1 },
        { "ts808on_png", "png", 589, 1000, 1 },
        { "EqBackground_png", "png", 1967, 622, 1 },
        { "VantorEQDefault_jpg", "jpg", 2600, 1300, 1 },
        { "FootSwitch_png", "png", 400, 192, 1 },
        { "FootSwitch2_png", "png", 400, 192, 1 },
        { "irloaderswitchspritesheet_png", "png", 192, 96, 1 },
        { "polarityswitchspritesheet_png", "png", 192, 96, 1 },
        { "PowerStandbySpritesheet_png", "png", 414, 105, 1 },
        { "PowerToggleSpritesheet_png", "png", 232, 193, 1 },
        { "SliderEqActiveSpritesheet_png", "png", 9000, 391, 120 },
        { "SliderEqInactiveSpritesheet_png", "png", 9000, 391, 120 },
        { "TabPedalsSpritesheet_png", "png", 400, 200, 2 },
        { "TabAmpSpritesheet_png", "png", 400, 200, 2 },
        { "TabEqSpritesheet_png", "png", 400, 200, 2 },
        { "TabCabSpritesheet_png", "png", 400, 200, 2 },
    };

    for (const auto& row : rows)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (row.resource, size);
        ASSERT_NE (data, nullptr) << row.resource;

        const auto* bytes = reinterpret_cast<const unsigned char*> (data);
        if (juce::String (row.kind) == "png")
            EXPECT_TRUE (size > 8 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G') << row.resource;
        else
            EXPECT_TRUE (size > 3 && bytes[0] == 0xff && bytes[1] == 0xd8) << row.resource;

        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        ASSERT_TRUE (image.isValid()) << row.resource;
        EXPECT_EQ (image.getWidth(), row.width) << row.resource;
        EXPECT_EQ (image.getHeight(), row.height) << row.resource;
        EXPECT_EQ (image.getWidth() % row.frames, 0) << row.resource << ": frames must tile the strip";
    }
}
