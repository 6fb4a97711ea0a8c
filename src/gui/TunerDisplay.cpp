#include "TunerDisplay.h"
#include "MidiLearnMenu.h"
#include "processor/TunerTap.h"

namespace Gui
{
namespace
{
const juce::Colour glassColour { 0xff060807 };
// The orange-red of the display's segments in the rack picture.
const juce::Colour litColour { 0xffff4d2e };
const juce::Colour inTuneColour { 0xff5cff7a };
constexpr float ghostAlpha = 0.08f;
constexpr float glowAlpha = 0.25f;

// Seven-segment glyphs: bit 0 is the top segment, then clockwise (top right,
// bottom right, bottom, bottom left, top left) and bit 6 the middle.
int segmentsOf (juce::juce_wchar character) noexcept
{
    switch (character)
    {
        case '0': return 0x3f;
        case '1': return 0x06;
        case '2': return 0x5b;
        case '3': return 0x4f;
        case '4': return 0x66;
        case '5': return 0x6d;
        case '6': return 0x7d;
        case '7': return 0x07;
        case '8': return 0x7f;
        case '9': return 0x6f;
        case 'A': return 0x77;
        case 'B': return 0x7c; // as "b"
        case 'C': return 0x39;
        case 'D': return 0x5e; // as "d"
        case 'E': return 0x79;
        case 'F': return 0x71;
        case 'G': return 0x3d;
        default: return 0;
    }
}

// A segment: a bar with pointed ends from `from` to `to`.
void addSegment (juce::Path& path, juce::Point<float> from, juce::Point<float> to, float thickness)
{
    const auto half = thickness * 0.5f;
    const auto along = (to - from) / from.getDistanceFrom (to);
    const juce::Point<float> across (-along.y, along.x);
    const auto start = from + along * half * 0.3f;
    const auto end = to - along * half * 0.3f;

    path.startNewSubPath (start);
    path.lineTo (start + along * half + across * half);
    path.lineTo (end - along * half + across * half);
    path.lineTo (end);
    path.lineTo (end - along * half - across * half);
    path.lineTo (start + along * half - across * half);
    path.closeSubPath();
}

// Lays text out as a segment display would show it. Unlit segments go to
// `ghost`, so the dark glass shows its unlit digits the way hardware does.
struct SegmentText
{
    juce::Path lit, ghost;
    float width = 0.0f;

    SegmentText (const juce::String& text, float height)
    {
        const auto cell = height * 0.52f;
        const auto gap = height * 0.16f;
        const auto thickness = height * 0.13f;
        auto x = 0.0f;

        for (auto character : text)
        {
            if (character == ' ')
            {
                x += cell * 0.6f;
                continue;
            }
            if (character == '.')
            {
                lit.addEllipse (x - gap * 0.5f, height - thickness, thickness, thickness);
                x += thickness;
                continue;
            }
            if (character == '#')
            {
                addSharp (x, height, thickness);
                x += height * 0.42f + gap * 0.5f;
                continue;
            }

            if (character == '+' || character == '-')
            {
                // Signs have no unlit segments around them.
                const auto arm = cell * 0.4f;
                const juce::Point<float> centre (x + arm, height * 0.5f);
                addSegment (lit, centre.translated (-arm, 0.0f), centre.translated (arm, 0.0f), thickness);
                if (character == '+')
                    addSegment (lit, centre.translated (0.0f, -arm), centre.translated (0.0f, arm), thickness);
                x += 2.0f * arm + gap;
                continue;
            }

            addGlyph (segmentsOf (character), x, cell, height, thickness);
            x += cell + gap;
        }
        width = juce::jmax (0.0f, x - gap);

        // A slight lean, as segment displays have.
        const auto lean = juce::AffineTransform::shear (-0.08f, 0.0f).translated (0.08f * height, 0.0f);
        lit.applyTransform (lean);
        ghost.applyTransform (lean);
    }

    void addGlyph (int segments, float x, float cell, float height, float thickness)
    {
        const auto half = thickness * 0.5f;
        const auto left = x + half, right = x + cell - half;
        const auto top = half, middle = height * 0.5f, bottom = height - half;
        const std::pair<juce::Point<float>, juce::Point<float>> strokes[] = {
            { { left, top }, { right, top } },         { { right, top }, { right, middle } },
            { { right, middle }, { right, bottom } },  { { left, bottom }, { right, bottom } },
            { { left, middle }, { left, bottom } },    { { left, top }, { left, middle } },
            { { left, middle }, { right, middle } },
        };
        for (int segment = 0; segment < 7; ++segment)
            addSegment ((segments >> segment) & 1 ? lit : ghost, strokes[segment].first, strokes[segment].second,
                        thickness);
    }

    // A raised sharp sign beside the note letter.
    void addSharp (float x, float height, float thickness)
    {
        const auto width = height * 0.42f;
        const auto tall = height * 0.55f;
        const auto stroke = thickness * 0.75f;
        for (auto offset : { 0.3f, 0.7f })
        {
            lit.addRectangle (x + width * offset - stroke * 0.5f, 0.0f, stroke, tall);
            lit.addRectangle (x, tall * offset - stroke * 0.5f, width, stroke);
        }
    }

    void draw (juce::Graphics& g, juce::Point<float> topLeft, float height, juce::Colour colour) const
    {
        const auto place = juce::AffineTransform::translation (topLeft);
        g.setColour (colour.withAlpha (ghostAlpha));
        g.fillPath (ghost, place);
        g.setColour (colour.withAlpha (glowAlpha));
        g.strokePath (lit, juce::PathStrokeType (height * 0.08f), place);
        g.setColour (colour);
        g.fillPath (lit, place);
    }
};

juce::String centsText (float cents)
{
    const auto rounded = juce::roundToInt (cents);
    return (rounded > 0 ? "+" : rounded < 0 ? "-" : "") + juce::String (std::abs (rounded));
}

juce::String referenceText (float hz)
{
    return "A " + juce::String (hz, 1);
}
} // namespace

TunerDisplay::TunerDisplay (TunerTap& tapToShow) : tap (tapToShow), analyser (tapToShow)
{
    setTooltip ("Reference pitch of A: click the arrow at the left or right end to lower or raise it by 0.5 Hz, "
                "scroll for 0.1 Hz, double-click the number for 440 Hz");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    startTimerHz (refreshHz);
}

TunerDisplay::~TunerDisplay()
{
    stopTimer();
}

void TunerDisplay::timerCallback()
{
    if (isShowing())
    {
        refresh();
        return;
    }

    analyser.skipPendingInput();
    reading = {};
}

void TunerDisplay::refresh()
{
    const auto latest = analyser.update();
    if (latest.hasNote)
    {
        reading = latest;
        refreshesWithoutNote = 0;
    }
    else if (++refreshesWithoutNote > holdRefreshes)
    {
        reading = {};
    }
    repaint();
}

bool TunerDisplay::isShowingReference() const
{
    return ! reading.hasNote || juce::Time::getMillisecondCounter() < referenceShownUntilMs;
}

juce::String TunerDisplay::getShownText() const
{
    if (isShowingReference())
        return referenceText (tap.getReferencePitch());

    return reading.getNoteName() + juce::String (reading.octave) + " " + centsText (reading.cents);
}

void TunerDisplay::changeReference (float newHz)
{
    tap.setReferencePitch (newHz);
    // The note on show was named against the old reference.
    if (reading.hasNote)
        reading = TunerReading::forFrequency (reading.frequencyHz, tap.getReferencePitch());
    referenceShownUntilMs = juce::Time::getMillisecondCounter() + (juce::uint32) referenceShowMs;
    repaint();
}

void TunerDisplay::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isLeftButtonDown())
        return;

    // While a note is up, the first click only brings the reference into view.
    if (! isShowingReference())
    {
        referenceShownUntilMs = juce::Time::getMillisecondCounter() + (juce::uint32) referenceShowMs;
        repaint();
        return;
    }

    const auto arrow = arrowAt (event.position.x);
    if (arrow == 0)
    {
        referenceShownUntilMs = juce::Time::getMillisecondCounter() + (juce::uint32) referenceShowMs;
        repaint();
        return;
    }

    changeReference (tap.getReferencePitch() + (float) arrow * clickStepHz);
}

int TunerDisplay::arrowAt (float x) const noexcept
{
    const auto width = (float) getWidth();
    if (x < width * arrowZoneShare)
        return -1;
    if (x > width * (1.0f - arrowZoneShare))
        return 1;
    return 0;
}

void TunerDisplay::mouseDoubleClick (const juce::MouseEvent& event)
{
    // Two quick clicks on an arrow are two steps (each click already made
    // its own); only the number between the arrows goes back to 440.
    if (arrowAt (event.position.x) == 0)
        changeReference (TunerTap::defaultReferenceHz);
}

void TunerDisplay::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f)
        return;
    changeReference (tap.getReferencePitch() + (wheel.deltaY > 0.0f ? wheelStepHz : -wheelStepHz));
}

void TunerDisplay::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto corner = bounds.getHeight() * 0.1f;

    // Dark glass with a faint sheen across its upper half.
    g.setColour (glassColour);
    g.fillRoundedRectangle (bounds, corner);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.07f), 0.0f, bounds.getY(),
                                             juce::Colours::transparentWhite, 0.0f, bounds.getCentreY(), false));
    g.fillRoundedRectangle (bounds.reduced (1.0f), corner);
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawRoundedRectangle (bounds.reduced (0.5f), corner, 1.0f);

    const auto inner = bounds.reduced (bounds.getHeight() * 0.2f);
    if (isShowingReference())
        paintReference (g, inner);
    else
        paintNote (g, inner);
}

void TunerDisplay::paintReference (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto height = area.getHeight();
    const SegmentText text (referenceText (tap.getReferencePitch()), height);
    text.draw (g, { area.getCentreX() - text.width * 0.5f, area.getY() }, height, litColour);

    // Arrows at the ends say which half lowers and which raises.
    if (isMouseOver())
    {
        const auto arrowSize = height * 0.45f;
        const auto y = area.getCentreY();
        juce::Path arrows;
        arrows.addTriangle (area.getX(), y, area.getX() + arrowSize, y - arrowSize, area.getX() + arrowSize, y + arrowSize);
        arrows.addTriangle (area.getRight(), y, area.getRight() - arrowSize, y - arrowSize, area.getRight() - arrowSize,
                            y + arrowSize);
        g.setColour (litColour.withAlpha (0.6f));
        g.fillPath (arrows);
    }
}

void TunerDisplay::paintNote (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto height = area.getHeight();
    const auto inTune = std::abs (reading.cents) <= inTuneCents;

    const SegmentText note (reading.getNoteName() + juce::String (reading.octave), height);
    note.draw (g, area.getTopLeft(), height, inTune ? inTuneColour : litColour);

    const SegmentText cents (centsText (reading.cents), height);
    cents.draw (g, { area.getRight() - cents.width, area.getY() }, height, litColour);

    // The bar: one lit segment per 5 cents either side of a taller centre mark.
    const auto bar = area.withLeft (area.getX() + area.getWidth() * 0.27f).withRight (area.getRight() - area.getWidth() * 0.27f);
    const auto slot = bar.getWidth() / (float) numBarSegments;
    const auto centreSegment = numBarSegments / 2;
    const auto litSegment = juce::jlimit (0, numBarSegments - 1, centreSegment + juce::roundToInt (reading.cents / 5.0f));

    for (int segment = 0; segment < numBarSegments; ++segment)
    {
        const auto isCentre = segment == centreSegment;
        const auto segmentHeight = height * (isCentre ? 1.0f : 0.6f);
        const juce::Rectangle<float> shape (bar.getX() + slot * ((float) segment + 0.2f), bar.getCentreY() - segmentHeight * 0.5f,
                                            slot * 0.6f, segmentHeight);
        const auto colour = isCentre && inTune ? inTuneColour : litColour;
        g.setColour (segment == litSegment ? colour : colour.withAlpha (isCentre ? 3.0f * ghostAlpha : ghostAlpha));
        g.fillRect (shape);
    }
}

//==============================================================================
TunerMuteSwitch::TunerMuteSwitch (TunerTap& tapToMute, const juce::String& textToShow, Shown whenShown)
    : tap (tapToMute), text (textToShow), shown (whenShown)
{
    // A click flips the mute itself, not this switch's copy of it, which
    // may be a timer tick behind a change made on another switch.
    setClickingTogglesState (false);
    setTooltip (shown == Shown::always ? "Mute the output while tuning"
                                       : "The output is muted (the tuner's MUTE or the amp's STANDBY): click to let the sound back in");
    setTitle ("Mute while tuning");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    onClick = [this]
    {
        tap.setMuted (! tap.isMuted());
        followMute();
    };
    followMute();
    startTimerHz (followHz);
}

TunerMuteSwitch::~TunerMuteSwitch()
{
    stopTimer();
    tap.setMuted (false);
}

void TunerMuteSwitch::followMute()
{
    const auto muted = tap.isMuted();
    if (getToggleState() != muted)
        setToggleState (muted, juce::dontSendNotification);
    if (shown == Shown::whileMuted)
        setVisible (muted);
}

void TunerMuteSwitch::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isPopupMenu())
        juce::ToggleButton::mouseDown (event);
}

void TunerMuteSwitch::mouseUp (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
        MidiLearnMenu::showForTunerMute (*this, learnOutline);
    else
        juce::ToggleButton::mouseUp (event);
}

void TunerMuteSwitch::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto bounds = getLocalBounds().toFloat().reduced (1.0f);
    const auto corner = bounds.getHeight() * 0.2f;
    const auto pressed = shouldDrawButtonAsDown ? 0.6f : 1.0f;

    // A small metal push button on the rack panel.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff404045).withMultipliedBrightness (pressed), 0.0f, bounds.getY(),
                                             juce::Colour (0xff19191c), 0.0f, bounds.getBottom(), false));
    g.fillRoundedRectangle (bounds, corner);
    g.setColour (juce::Colours::black.withAlpha (0.85f));
    g.drawRoundedRectangle (bounds, corner, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (shouldDrawButtonAsHighlighted ? 0.18f : 0.1f));
    g.drawHorizontalLine ((int) bounds.getY() + 1, bounds.getX() + corner, bounds.getRight() - corner);

    const auto lampSize = bounds.getHeight() * 0.36f;
    const auto lamp = juce::Rectangle<float> (lampSize, lampSize)
                          .withCentre ({ bounds.getX() + bounds.getHeight() * 0.5f, bounds.getCentreY() });
    if (getToggleState())
    {
        g.setColour (litColour.withAlpha (0.3f));
        g.fillEllipse (lamp.expanded (lampSize * 0.35f));
        g.setColour (litColour);
    }
    else
    {
        g.setColour (litColour.darker (2.5f));
    }
    g.fillEllipse (lamp);

    g.setColour (juce::Colour (0xffd6d6d2));
    g.setFont (juce::Font (bounds.getHeight() * 0.48f, juce::Font::bold));
    g.drawText (text, bounds.withTrimmedLeft (bounds.getHeight() * 0.9f), juce::Justification::centred, false);
}
} // namespace Gui
