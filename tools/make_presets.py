#!/usr/bin/python3
"""Generate the 32 built-in preset documents of Vantor.

Usage (from the repository root):

    /usr/bin/python3 tools/make_presets.py [--out-dir resources/presets] [--check]

Each preset is a state document exactly as the plug-in writes a user preset:
the XML declaration, an empty line, the root "state" with its attributes, one
PARAM child per line indented by two spaces, CR LF line ends, numbers printed
the way the framework prints a float parameter value (0.2 is stored as
0.2000000029802322). With --check nothing is written; the script only reports
whether the files on disk match what it would write.

How the documents are built
---------------------------
`PARAMETERS` is the plug-in's parameter list in host order, with each range and
default. A preset row in `PRESETS` names only what differs from the defaults;
everything else is written with its default value, so every document is a
complete state. Per row:

  * `howler`: None writes the 23 Howler settings other than its switch and mix
    as PARAM children without a value, which resets them to their defaults on
    load (the usual case: the pedal is off in those presets). A dict writes all
    25 Howler parameters with values (defaults plus the dict): the presets that
    play the pedal, and the newer documents, which store everything.
  * `absent`: parameters with no PARAM child at all, which keep whatever value
    the player had before loading (the EQ of "Default" and its relatives).
  * `no_value`: further parameters written without a value.
  * `legacy`: the twelve ids an older cabinet and Assault stage used. Documents
    that went through that version still carry them; the plug-in keeps them
    untouched. Their values mirror the current settings, and the two old choice
    ids hold 21.0 as they did then.
  * `custom_irs`: False for the one document without a "CustomIRs" child.

The sound of each preset is described in its `notes`. The pre-amp and
Assault set the gain and the gate follows it; the master then sets each
preset's level against "Default" on the four performances of the levelling
corpus (chugs, chords, lead, quiet arpeggios): in the middle of its
loudness differences to "Default" over the clips, lowered where needed so
that no clip peaks above -1 dBFS, as measured and set by
tools/preset_levels.py (rerun it after changing a preset or the amp model).
A preset that compresses much more or less than "Default", or is much darker
or brighter, differs from it by more on some clips than on others, and the
master cannot bring every clip within 1.5 LU; preset_levels.py lists them.
The "Gate" knob at -50 closes at -30 dB; at -10 it only catches hum at
-70 dB.
"""

import argparse
import os
import struct
import sys

# ---------------------------------------------------------------------------
# The parameter list: (id, default, minimum, maximum). Switches are 0/1,
# choices are indices.

BOOL = (0.0, 1.0)

PARAMETERS = [
    # Main
    ("pluginEnabled", 1.0, *BOOL),
    ("inputGain", 3.0, -40.0, 40.0),
    ("outputGain", 0.0, -40.0, 40.0),
    ("inputGainUi", 0.0, -15.0, 15.0),
    ("outputGainUi", 0.0, -15.0, 15.0),
    ("isInStereo", 1.0, *BOOL),
    # Pedal board
    ("pedalsEnabled", 1.0, *BOOL),
    # Tweaker
    ("pluginEnabledTweaker", 0.0, *BOOL),
    ("levelTweaker", 0.0, -10.0, 10.0),
    ("highTweaker", 0.0, -15.0, 15.0),
    ("highMidTweaker", 0.0, -15.0, 15.0),
    ("lowMidTweaker", 0.0, -15.0, 15.0),
    ("lowTweaker", 0.0, -15.0, 15.0),
    # The Howler
    ("pluginEnabledHowler", 0.0, *BOOL),
    ("inputGainHowler", 20.0, -40.0, 40.0),
    ("outputGainHowler", -4.0, -40.0, 40.0),
    ("inputGainUiHowler", 0.0, -10.0, 10.0),
    ("outputGainUiHowler", 0.0, -10.0, 10.0),
    ("mixHowler", 100.0, 0.0, 100.0),
    ("biasEnabledHowler", 0.0, *BOOL),
    ("biasHowler", 0.0, -1.0, 1.0),
    ("distortionEnabledHowler", 1.0, *BOOL),
    ("distortionTypeHowler", 0.0, 0.0, 1.0),
    ("distortionInGainHowler", 12.0, -40.0, 40.0),
    ("distortionLowpassHowler", 6295.0, 20.0, 22000.0),
    ("distortionHighpassHowler", 54.0, 20.0, 22000.0),
    ("distortionCompGainHowler", -4.0, -40.0, 40.0),
    ("distortionMixHowler", 60.0, 0.0, 100.0),
    ("distortionOversamplerHowler", 1.0, 0.0, 5.0),
    ("multiBandEnabledHowler", 1.0, *BOOL),
    ("multiBandFreqHowler", 248.0, 20.0, 22000.0),
    ("multiBandLowVolumeHowler", -25.0, -40.0, 40.0),
    ("multiBandHighVolumeHowler", 2.0, -40.0, 40.0),
    ("ladderEnabledHowler", 1.0, *BOOL),
    ("ladderModeHowler", 1.0, 0.0, 5.0),
    ("ladderCutoffHowler", 5350.0, 10.0, 22000.0),
    ("ladderResonanceHowler", 0.0, 0.0, 100.0),
    ("ladderDriveHowler", 4.42, 0.0, 40.0),
    # Faux-tin (TS808)
    ("pluginEnabledTS808", 0.0, *BOOL),
    ("overdriveTS808", 0.2, 0.0, 1.0),
    ("gainTS808", 0.0, -12.0, 12.0),
    ("toneTS808", 0.0, -6.0, 6.0),
    # Cabinet
    ("irProcessingEnabled", 1.0, *BOOL),
    ("leftImpulseResponseEnabled", 1.0, *BOOL),
    ("leftIrPolarityFlipped", 0.0, *BOOL),
    ("leftImpulseResponseLevel", 0.0, -40.0, 20.0),
    ("leftImpulseResponseIndex", 1.0, 0.0, 20.0),
    ("rightImpulseResponseEnabled", 0.0, *BOOL),
    ("rightIrPolarityFlipped", 0.0, *BOOL),
    ("rightImpulseResponseLevel", 0.0, -40.0, 20.0),
    ("rightImpulseResponseIndex", 1.0, 0.0, 20.0),
    # Amp
    ("ampEnabled", 1.0, *BOOL),
    ("gateThreshold", -40.0, -80.0, 0.0),
    ("presence", 0.0, -12.0, 12.0),
    ("bass", 0.0, -12.0, 12.0),
    ("mid", 0.0, -12.0, 12.0),
    ("treble", 0.0, -12.0, 12.0),
    ("master", 0.0, -20.0, 20.0),
    ("preamp", 0.5, 0.0, 1.0),
    # Assault
    ("mixAssault", 0.0, 0.0, 100.0),
    # Graphic EQ
    ("enabledEq", 1.0, *BOOL),
    ("bandOneEq", 0.0, -15.0, 15.0),
    ("bandTwoEq", 0.0, -15.0, 15.0),
    ("bandThreeEq", 0.0, -15.0, 15.0),
    ("bandFourEq", 0.0, -15.0, 15.0),
    ("bandFiveEq", 0.0, -15.0, 15.0),
    ("bandSixEq", 0.0, -15.0, 15.0),
    ("bandSevenEq", 0.0, -15.0, 15.0),
    ("bandEightEq", 0.0, -15.0, 15.0),
    ("bandNineEq", 0.0, -15.0, 15.0),
]

PARAMETER_IDS = [p[0] for p in PARAMETERS]
DEFAULTS = {p[0]: p[1] for p in PARAMETERS}
RANGES = {p[0]: (p[2], p[3]) for p in PARAMETERS}
assert len(PARAMETERS) == 70

HOWLER_IDS = PARAMETER_IDS[PARAMETER_IDS.index("pluginEnabledHowler"):PARAMETER_IDS.index("pluginEnabledTS808")]
HOWLER_SETTINGS = [i for i in HOWLER_IDS if i not in ("pluginEnabledHowler", "mixHowler")]
assert len(HOWLER_IDS) == 25 and len(HOWLER_SETTINGS) == 23

EQ_IDS = ["enabledEq", "bandOneEq", "bandTwoEq", "bandThreeEq", "bandFourEq", "bandFiveEq",
          "bandSixEq", "bandSevenEq", "bandEightEq", "bandNineEq"]

# Cabinet list indices (the cabinet's choice list).
IR = {
    "WattAReign": 0, "AmpocalypseNow": 1, "AmpsolutelyFabulous": 2, "Cab-inFever": 3,
    "Cab-oodleOfFun": 4, "FretNotMyFriend": 5, "GraveyardGiggles": 6, "MarshmallowMauler": 7,
    "OhmSweetOhm": 8, "PickOfTheLitter": 9, "SoundsLikeAPlan": 10, "StringsAndZings": 11,
    "StringsAttached": 12, "StrummingShenanigans": 13, "ThroneRoomTones": 14,
    "Brasco - Chainsaw Bliss": 15, "Kestrel - Mix Modern": 16, "Downtuned - Gonnojira": 17,
    "Rhythm - Bald Beauty": 18,
}

LEGACY_IDS = ["assault", "bias", "biasEnabled", "impulseResponse", "impulseRepsonseLeftEnabled",
              "impulseRepsonseRightEnabled", "impulseResponseLeftChoice", "impulseResponseLeftLevel",
              "impulseResponseRightChoice", "impulseResponseRightLevel", "leftImpulseResponseChoice",
              "rightImpulseResponseChoice"]

# What the older stages stored, in terms of the current settings.
LEGACY_SOURCES = {
    "assault": "mixAssault",
    "impulseResponse": "irProcessingEnabled",
    "impulseRepsonseLeftEnabled": "leftImpulseResponseEnabled",
    "impulseRepsonseRightEnabled": "rightImpulseResponseEnabled",
    "impulseResponseLeftChoice": "leftImpulseResponseIndex",
    "impulseResponseLeftLevel": "leftImpulseResponseLevel",
    "impulseResponseRightChoice": "rightImpulseResponseIndex",
    "impulseResponseRightLevel": "rightImpulseResponseLevel",
}
LEGACY_FIXED = {"bias": 0.0, "biasEnabled": 0.0,
                "leftImpulseResponseChoice": 21.0, "rightImpulseResponseChoice": 21.0}

NO_STEREO_PEDALS_EQ = EQ_IDS + ["isInStereo", "pedalsEnabled"]


def eq(*bands):
    """The nine graphic EQ bands, 60 Hz to 16 kHz, in dB."""
    assert len(bands) == 9
    names = EQ_IDS[1:]
    return {names[i]: float(b) for i, b in enumerate(bands)}


def amp(preamp, gate, presence, bass, mid, treble, master, assault=0.0):
    return {"preamp": preamp, "gateThreshold": gate, "presence": presence, "bass": bass,
            "mid": mid, "treble": treble, "master": master, "mixAssault": assault}


def ts808(overdrive, gain, tone):
    return {"pluginEnabledTS808": 1.0, "overdriveTS808": overdrive, "gainTS808": gain, "toneTS808": tone}


def tweaker(level, high, high_mid, low_mid, low):
    return {"pluginEnabledTweaker": 1.0, "levelTweaker": level, "highTweaker": high,
            "highMidTweaker": high_mid, "lowMidTweaker": low_mid, "lowTweaker": low}


def cab(left, left_level, right=None, right_level=0.0, right_polarity=0.0):
    values = {"leftImpulseResponseEnabled": 1.0, "leftImpulseResponseIndex": float(IR[left]),
              "leftImpulseResponseLevel": left_level}
    if right is None:
        values.update({"rightImpulseResponseEnabled": 0.0, "rightImpulseResponseIndex": 0.0,
                       "rightImpulseResponseLevel": 0.0})
    else:
        values.update({"rightImpulseResponseEnabled": 1.0, "rightImpulseResponseIndex": float(IR[right]),
                       "rightImpulseResponseLevel": right_level, "rightIrPolarityFlipped": right_polarity})
    return values


def merge(*parts):
    merged = {}
    for part in parts:
        for key, value in part.items():
            assert key not in merged, "set twice: " + key
            merged[key] = value
    return merged


# ---------------------------------------------------------------------------
# The presets, in list order. `file` is the resource file name.

PRESETS = [
    dict(name="Default", file="Default.preset", preset_name="Default", version="1.0.0",
         notes="The amp as it comes: pre-amp at noon, gate at -40 dB, flat tone stack, "
               "pedals off, WattAReign a little hot on the left cabinet path.",
         values=merge({"leftImpulseResponseEnabled": 1.0, "leftIrPolarityFlipped": 0.0,
                       "leftImpulseResponseLevel": 3.508003234863281, "leftImpulseResponseIndex": 0.0,
                       "rightImpulseResponseEnabled": 0.0, "rightIrPolarityFlipped": 0.0,
                       "rightImpulseResponseLevel": 0.0, "rightImpulseResponseIndex": 0.0}),
         howler=None, absent=NO_STEREO_PEDALS_EQ, no_value=["irProcessingEnabled"], legacy=True),

    dict(name="Black Crown-ish", file="Black Crown-ish.preset", preset_name="BC-ish v3",
         notes="Modern progressive rhythm: a clean boost (Faux-tin at low drive, +6 dB) "
               "tightens a hot pre-amp, a touch of Assault for bite, presence up and "
               "the mids just under flat; the modern 4x12 blend with a dark edge mic "
               "under it for weight. Keeps the player's EQ page.",
         values=merge(ts808(0.15, 6.0, 2.0),
                      amp(0.72, -46.0, 3.0, 2.0, -1.5, 1.5, -5.3, assault=25.0),
                      cab("Kestrel - Mix Modern", 1.5, "GraveyardGiggles", -4.0)),
         howler=None, absent=NO_STEREO_PEDALS_EQ, no_value=["irProcessingEnabled"], legacy=True),

    dict(name="Black Metal", file="Black Metal.preset", preset_name="trve cold",
         notes="Cold and thin for tremolo picking: the Tweaker cuts the lows before the "
               "amp and pushes upper mids, pre-amp and Assault high, bass down, presence "
               "and treble up, the EQ rolls off below 120 Hz and lifts 2-4 kHz; a gate "
               "loose enough not to chop fast picking. Bright close-miked 4x12.",
         values=merge(tweaker(2.0, 3.0, 4.0, -2.0, -6.0),
                      amp(0.875, -38.0, 5.0, -3.0, 1.0, 4.0, -5.3, assault=45.0),
                      eq(-6, -3, -1, 0, 1, 2.5, 3, 1, -2),
                      cab("AmpocalypseNow", 0.0),
                      # 6 dB less into the amp than the default input staging
                      # keeps it within the loudness range of "Default" on
                      # both the chugs and the chords
                      {"inputGain": -3.0}),
         howler=None, absent=["pedalsEnabled"], legacy=True),

    dict(name="Da-shuggah", file="Da-shuggah.preset", preset_name="djenty",
         notes="Extended-range djent: mono input, a very tight gate, the Faux-tin as a "
               "pure +9 dB boost at zero drive, the Tweaker shaving lows and low mids "
               "and adding a 1.5 kHz click; EQ scoops 250-500 Hz, lifts 2 kHz and "
               "removes fizz. Downtuned 4x12 with the modern blend under it.",
         values=merge({"isInStereo": 0.0},
                      ts808(0.0, 9.0, 3.0),
                      tweaker(1.5, 1.0, 5.0, -3.0, -8.0),
                      amp(0.75, -55.0, 4.0, 1.0, 2.0, 3.0, -11.7, assault=30.0),
                      eq(1.5, 2, -3, -2.5, 1, 3, 1.5, -3, -6),
                      cab("Downtuned - Gonnojira", 1.0, "Kestrel - Mix Modern", -3.0)),
         howler=None, legacy=True, extra={"isInMono": 1.0}),

    dict(name="Death", file="Death.preset", preset_name="HM2 worship",
         notes="Old-school Swedish death metal: the Tweaker set like the famous "
               "chainsaw pedal (upper mids all the way up, low mids cut; its lows and "
               "highs only a little up, so that a hard low chug or a bright fast line "
               "does not outrun the rest), "
               "pre-amp and Assault high, mids scooped on the amp, the EQ adds the "
               "1-2 kHz buzz. Chainsaw Bliss cabinet.",
         values=merge(tweaker(2.0, 3.0, 8.0, -4.0, 2.0),
                      amp(0.875, -42.0, 2.0, 4.0, -3.0, 3.0, -4.8, assault=60.0),
                      eq(2, 3, -2, -4, 3, 4, 2, -2, -5),
                      cab("Brasco - Chainsaw Bliss", 2.0)),
         howler=None, absent=["pedalsEnabled"], legacy=True),

    dict(name="Fit For Chugs", file="Fit For Chugs.preset", preset_name="chug city",
         notes="Palm-muted chugs: Faux-tin boost (low drive, +7 dB) and a Tweaker low "
               "cut keep the low end tight into the amp; bass comes back after the amp "
               "and on the EQ at 60-120 Hz, 500 Hz cardboard taken out, tight gate. "
               "Closed 2x12 with a dark 4x12 edge mic.",
         values=merge(ts808(0.125, 7.0, 1.0),
                      tweaker(0.0, 0.0, 3.0, -1.0, -5.0),
                      amp(0.6875, -50.0, 2.0, 3.0, -1.0, 1.0, -8.2, assault=20.0),
                      eq(2, 3, -2, -3, 0, 1.5, 1, -2, -4),
                      cab("Rhythm - Bald Beauty", 0.0, "GraveyardGiggles", -2.0)),
         howler=None, legacy=True),

    dict(name="Low Gain Mids", file="Low Gain Mids.preset", preset_name="low gain",
         notes="Edge-of-breakup with a mid hump: pre-amp low, the Faux-tin's own mid "
               "push at moderate drive, mids up on the amp and the EQ at 500 Hz-1 kHz, "
               "lows and air trimmed, the gate nearly open. Ribbon-miked closed 2x12.",
         values=merge(ts808(0.375, 2.0, -1.0),
                      amp(0.3125, -20.0, 0.0, -1.0, 5.0, 1.0, -10.9),
                      eq(-3, -1, 1, 3, 3.5, 1.5, 0, -1.5, -3),
                      cab("FretNotMyFriend", 2.0)),
         howler=None, legacy=True),

    dict(name="Capt Crunch", file="Capt Crunch.preset", preset_name="crunchy",
         notes="Classic rock crunch: pre-amp at noon, a dash of Assault for grit, tone "
               "stack slightly forward, EQ favours 1-2 kHz. Open vintage 2x12 with a "
               "quiet 4x12 behind it.",
         values=merge(amp(0.5, -30.0, 2.0, 1.0, 2.0, 2.0, -6.0, assault=10.0),
                      eq(-2, 0, 0, 1, 2, 2, 1, 0, -2),
                      cab("PickOfTheLitter", 1.0, "WattAReign", -6.0)),
         howler=None, legacy=True),

    dict(name="The Howling", file="The Howling.preset", preset_name="howler test",
         notes="The Howler in front of a moderately driven amp: hot input, more "
               "distortion gain and wet mix, the band split higher with the lows held "
               "back, a resonant 24 dB ladder low-pass at 4.2 kHz taming the fizz. "
               "The amp stays at moderate gain. Keeps the player's EQ page.",
         values=merge(amp(0.4375, -36.0, 1.0, 0.0, 2.0, -1.0, -2.3),
                      cab("WattAReign", 2.0)),
         howler={"pluginEnabledHowler": 1.0, "mixHowler": 100.0,
                 "inputGainHowler": 24.0, "outputGainHowler": -6.0,
                 "distortionInGainHowler": 18.0, "distortionLowpassHowler": 5200.0,
                 "distortionHighpassHowler": 90.0, "distortionCompGainHowler": -6.0,
                 "distortionMixHowler": 80.0,
                 "multiBandFreqHowler": 320.0, "multiBandLowVolumeHowler": -18.0,
                 "multiBandHighVolumeHowler": 3.0,
                 "ladderCutoffHowler": 4200.0, "ladderResonanceHowler": 15.0, "ladderDriveHowler": 6.0},
         absent=NO_STEREO_PEDALS_EQ, no_value=["irProcessingEnabled"], legacy=True),

    dict(name="Whoa", file="Whoa.preset", preset_name="whoa",
         notes="Everything on ten, for huge sustaining leads: pre-amp full, heavy "
               "Assault, the Faux-tin driven as well; master well down to keep the "
               "level sane, the EQ cuts fizz hard above 8 kHz. Big room 4x12 with the "
               "close bright mic on the right.",
         values=merge(ts808(0.625, 3.0, 2.0),
                      amp(1.0, -48.0, 3.0, 2.0, 3.0, 2.0, -7.5, assault=70.0),
                      eq(-2, 1, -1, 1, 2, 2, 0, -4, -7),
                      cab("ThroneRoomTones", 0.0, "AmpocalypseNow", -3.0)),
         howler=None, legacy=True),

    # Odran Vell
    dict(name="Assault & Pepper", file="Assault And Pepper.preset", preset_name="Assault and Pepper",
         notes="The Assault stage doing most of the work at two thirds mix, the amp "
               "itself only at medium gain; the Tweaker adds 1.5 kHz pepper and trims "
               "lows. Modern 4x12 blend.",
         values=merge(tweaker(0.0, 1.0, 4.0, 0.0, -3.0),
                      amp(0.5625, -44.0, 2.0, 2.0, 0.0, 1.0, -1.1, assault=65.0),
                      eq(0, 1, -1, -1.5, 0, 1.5, 1, -1, -3),
                      cab("Kestrel - Mix Modern", 1.0)),
         howler=None, legacy=True),

    dict(name="Chewy Rhythm", file="Chewy Rhythm.preset", preset_name="chewy",
         notes="Thick, mid-heavy rhythm: a light Faux-tin push, mids up on the amp "
               "and at 250 Hz-1 kHz on the EQ, highs rounded off. Soft ribbon-miked "
               "4x12 with a closed alnico 2x12.",
         values=merge(ts808(0.25, 5.0, 0.0),
                      amp(0.6875, -42.0, 1.0, 3.0, 3.0, 0.0, -8.3, assault=15.0),
                      eq(0, 1, 1, 2, 1, 0, -1, -3, -4),
                      cab("MarshmallowMauler", 0.0, "StringsAndZings", -3.0)),
         howler=None, legacy=True),

    dict(name="Lush Chords", file="Lush Chords.preset", preset_name="cleanish",
         notes="Clean chords: pre-amp almost off, the gate practically "
               "open, the Tweaker takes out boom, the EQ lifts the "
               "top octaves. Open alnico 2x12 condenser with a warm ribbon 1x12.",
         values=merge(tweaker(3.0, 0.0, 0.0, -1.0, -2.0),
                      amp(0.0625, -8.0, 2.0, 1.0, -1.0, 3.0, -1.3),
                      eq(-4, -1, 0, -1, 0, 1, 2, 2.5, 3),
                      cab("AmpsolutelyFabulous", 0.0, "StrummingShenanigans", -2.0)),
         howler=None, legacy=True),

    dict(name="No Pain, Yes Gain", file="No Pain Yes Gain.preset", preset_name="No Pain Yes Gain",
         notes="High-gain rhythm: boosted pre-amp close to full with Assault at 40 %, "
               "presence and treble up for cut, a tight gate, master down. Downtuned "
               "4x12.",
         values=merge(ts808(0.125, 8.0, 1.0),
                      amp(0.875, -50.0, 3.0, 2.0, 1.0, 2.0, -2.2, assault=40.0),
                      eq(1, 2, -1.5, -2, 0, 1.5, 1, -2, -4),
                      cab("Downtuned - Gonnojira", 0.0)),
         howler=None, legacy=True),

    dict(name="Royalty", file="Royalty.preset", preset_name="Royalty",
         notes="Regal hard-rock lead and rhythm: medium-high gain with the Faux-tin "
               "driven a little, mids forward, a bit of room from the condenser 4x12 "
               "under the classic one.",
         values=merge(ts808(0.4375, 3.0, 1.5),
                      amp(0.5625, -32.0, 2.0, 1.0, 2.5, 1.0, -7.6, assault=20.0),
                      eq(-1, 0, 0, 1, 2, 1.5, 0, -1, -2),
                      cab("WattAReign", 1.0, "StringsAttached", -4.0)),
         howler=None, legacy=True),

    dict(name="Smooth Lead", file="Smooth Lead.preset", preset_name="lead smooth",
         notes="Singing lead: the Faux-tin at half drive with its tone turned down in "
               "front of a hot pre-amp, mids way up, presence and treble below noon, "
               "the EQ rolls off everything above 4 kHz; a gentle gate for sustain. "
               "Ribbon-miked cabinets.",
         values=merge(ts808(0.5, 4.0, -2.0),
                      amp(0.75, -28.0, -1.0, 1.0, 4.0, -1.0, -11.8, assault=10.0),
                      eq(-3, 0, 0, 2, 3, 1, -1, -4, -6),
                      cab("FretNotMyFriend", 1.0, "MarshmallowMauler", -4.0)),
         howler=None, legacy=True),

    dict(name="Supercharged", file="Supercharged.preset", preset_name="Supercharged!!",
         notes="Maximum modern gain: pre-amp nearly full, Assault past half, a +10 dB "
               "clean boost, the tightest useful gate and the master far down. "
               "Chainsaw 4x12 with the modern blend.",
         values=merge(ts808(0.0, 10.0, 2.0),
                      amp(0.9375, -52.0, 4.0, 3.0, -1.0, 2.0, -6.2, assault=55.0),
                      eq(1, 2, -2, -2, 0, 2, 1, -3, -6),
                      cab("Brasco - Chainsaw Bliss", 0.0, "Kestrel - Mix Modern", -2.0)),
         howler=None, legacy=True),

    dict(name="The Sauce", file="The Sauce.preset", preset_name="sauce",
         notes="Medium-high gain with a thick middle: the Tweaker shapes the guitar "
               "before the amp (lows out, both mids up), Assault at a third. Closed "
               "2x12 off axis.",
         values=merge(tweaker(1.0, 0.0, 3.0, 2.0, -4.0),
                      amp(0.625, -40.0, 2.0, 1.0, 2.0, 1.0, -5.6, assault=35.0),
                      eq(0, 1, 0, 1, 1, 1, 0, -2, -3),
                      cab("Rhythm - Bald Beauty", 0.0)),
         howler=None, legacy=True),

    # Hakon Brevik
    dict(name="1920", file="NineteenTwenty.preset", preset_name="1920s",
         notes="Old-time radio: a low-gain amp, the Faux-tin driven and darkened for a "
               "fuzzy edge, the EQ keeps only the middle of the band (like an old "
               "horn). Small open 1x10 combo.",
         values=merge(ts808(0.5625, -2.0, -4.0),
                      amp(0.375, -15.0, -4.0, -2.0, 4.0, -3.0, -5.0),
                      eq(-8, -4, 1, 3, 4, 1, -3, -8, -12),
                      cab("SoundsLikeAPlan", 2.0)),
         howler=None, legacy=True),

    dict(name="C0LDHAVEN", file="C0LDHAVEN.preset", preset_name="coldhaven",
         notes="Atmospheric black metal: thin and icy in front of the amp (Tweaker "
               "low cut, highs up), high gain with half Assault, presence and treble "
               "up, the room-miked 4x12 on the right for space.",
         values=merge(tweaker(1.0, 4.0, 3.0, 0.0, -7.0),
                      amp(0.8125, -36.0, 6.0, -2.0, -2.0, 5.0, -9.4, assault=50.0),
                      eq(-5, -2, -1, -2, 0, 2, 4, 2, 0),
                      cab("AmpocalypseNow", 0.0, "StringsAttached", -3.0)),
         howler=None, legacy=True),

    dict(name="DRVSKFALL", file="DRVSKFALL.preset", preset_name="drvskfall",
         notes="Raw and ugly: The Howler's rational shaper at high gain mixed 70 % "
               "with the dry guitar, its lows split off and the ladder open, into a "
               "medium-gain amp. Dark off-axis 4x12.",
         values=merge(amp(0.5625, -34.0, 1.0, 1.0, 1.0, 0.0, -5.5, assault=20.0),
                      eq(-1, 1, 0, 0, 1, 1, 0, -3, -5),
                      cab("GraveyardGiggles", 1.0)),
         howler={"pluginEnabledHowler": 1.0, "mixHowler": 70.0,
                 "distortionTypeHowler": 1.0, "distortionInGainHowler": 22.0,
                 "distortionLowpassHowler": 4800.0, "distortionHighpassHowler": 120.0,
                 "distortionCompGainHowler": -8.0, "distortionMixHowler": 85.0,
                 "multiBandFreqHowler": 200.0, "multiBandLowVolumeHowler": -12.0,
                 "ladderEnabledHowler": 0.0, "ladderDriveHowler": 4.0},
         legacy=True),

    dict(name="KVLDEN", file="KVLDEN.preset", preset_name="kvlden",
         notes="Doom drone: the Tweaker takes off top before a high-gain amp, bass "
               "way up on the amp (the weight comes from there, not from boosts before "
               "and after it, which made hard low chugs clip), everything above 2 kHz "
               "rolled off. "
               "Downtuned 4x12 and a soft ribbon 4x12.",
         values=merge(tweaker(0.0, -3.0, -2.0, 2.0, 0.0),
                      amp(0.875, -30.0, -2.0, 5.0, 1.0, -2.0, -4.0, assault=30.0),
                      eq(0, 1, 1, 0, -1, -2, -2, -5, -8),
                      cab("Downtuned - Gonnojira", 0.0, "MarshmallowMauler", -2.0)),
         howler=None, legacy=True),

    dict(name="MVRKL0W", file="MVRKL0W.preset", preset_name="mvrklow",
         notes="Murky, low-tuned sludge: a dark Faux-tin push, strong Assault, bass "
               "and low mids heavy, highs rounded. Dark edge-miked 4x12 and the "
               "downtuned one.",
         values=merge(ts808(0.3125, 4.0, -2.0),
                      amp(0.8125, -38.0, 0.0, 4.0, 2.0, -1.0, -7.6, assault=45.0),
                      eq(2, 3, 2, 0, -1, 0, -1, -4, -6),
                      cab("GraveyardGiggles", 0.0, "Downtuned - Gonnojira", -2.0)),
         howler=None, legacy=True),

    dict(name="SPVRG0ST", file="SPVRG0ST.preset", preset_name="spvrgost",
         notes="Ghostly and airy: medium-high gain with mids pulled back, presence "
               "and treble up, a far room mic as the main cabinet with the close mic "
               "on the right.",
         values=merge(amp(0.625, -34.0, 4.0, -1.0, -2.0, 3.0, -3.9, assault=25.0),
                      eq(-2, 0, -1, -1, 0, 1, 2, 1, 0),
                      cab("ThroneRoomTones", 1.0, "AmpocalypseNow", -2.0)),
         howler=None, legacy=True),

    dict(name="GRVND", file="GRVND.preset", preset_name="grvnd",
         notes="Tight, mid-forward riffing: +8 dB clean boost, high gain, mids and "
               "presence up, a tight gate. Closed 2x12 off axis.",
         values=merge(ts808(0.0625, 8.0, 1.0),
                      amp(0.75, -46.0, 2.0, 1.0, 3.0, 1.0, -8.5, assault=35.0),
                      eq(1, 1, -1, 0, 1.5, 1.5, 0, -2, -4),
                      cab("Rhythm - Bald Beauty", 0.0)),
         howler=None, legacy=True),

    # Teodor Lusk
    dict(name="LEAD", file="LEAD.preset", preset_name="LEAD",
         notes="Solo voice: Faux-tin driven into a hot amp, mids up, fizz off above "
               "8 kHz, a soft gate. Modern 4x12 with a ribbon 2x12.",
         values=merge(ts808(0.375, 5.0, 0.0),
                      amp(0.8125, -30.0, 1.0, 0.0, 4.0, 1.0, -10.4, assault=15.0),
                      eq(-3, 0, 0, 1, 2.5, 1.5, 0, -3, -5),
                      cab("Kestrel - Mix Modern", 0.0, "FretNotMyFriend", -3.0)),
         howler=None, legacy=True),

    dict(name="RHYTHM 1", file="RHYTHM 1.preset", preset_name="RHYTHM 1", version="1.0.0",
         notes="Modern tight rhythm: +8 dB clean boost, high gain, a slight mid scoop "
               "with presence and treble up, tight gate. Modern blend with the closed "
               "2x12.",
         values=merge(ts808(0.0, 8.0, 2.0),
                      amp(0.6875, -48.0, 3.0, 2.0, -1.0, 2.0, -6.8, assault=30.0),
                      eq(1, 1.5, -1.5, -2, 0, 1.5, 1, -2, -4),
                      cab("Kestrel - Mix Modern", 0.0, "Rhythm - Bald Beauty", -2.0)),
         howler={}, legacy=False),

    dict(name="RHYTHM 2", file="RHYTHM 2.preset", preset_name="RHYTHM 2", version="1.0.0",
         notes="Heavier, downtuned rhythm: more Assault and a Tweaker low cut, deeper "
               "scoop, tighter gate. Downtuned 4x12 over the dark edge mic.",
         values=merge(ts808(0.125, 7.0, 1.0),
                      tweaker(0.0, 0.0, 1.0, 0.0, -4.0),
                      amp(0.75, -52.0, 2.0, 3.0, -2.0, 2.0, -4.2, assault=45.0),
                      eq(2, 2, -2, -3, -1, 1.5, 1, -2, -5),
                      cab("Downtuned - Gonnojira", 0.0, "GraveyardGiggles", -3.0)),
         howler={}, legacy=False),

    dict(name="Western Crunch", file="Western Crunch.preset", preset_name="western",
         notes="Twangy country crunch: low pre-amp, the Faux-tin as a bright light "
               "drive, treble and presence up, the EQ lifts 2-8 kHz. Open 4x10 with an "
               "open 1x12.",
         values=merge(ts808(0.25, 2.0, 2.0),
                      amp(0.375, -18.0, 3.0, -1.0, 1.0, 4.0, -9.7),
                      eq(-3, 0, -1, 0, 1, 2, 3, 2, 0),
                      cab("Cab-oodleOfFun", 0.0, "Cab-inFever", -2.0)),
         howler=None, legacy=True),

    # Casimir Holt
    dict(name="Must Destroy", file="Must Destroy.preset", preset_name="Must Destroy", version="1.0.0",
         notes="As much gain as the rig has: pre-amp and boost full, Assault at 80 %, "
               "the Tweaker cuts the lows that would smear and a little of the top, the tightest gate and the "
               "master far down. Chainsaw 4x12 with the downtuned one.",
         values=merge(ts808(0.0, 10.0, 2.0),
                      tweaker(2.0, -2.0, 3.0, 0.0, -6.0),
                      amp(1.0, -56.0, 4.0, 3.0, 1.0, 3.0, -10.6, assault=80.0),
                      eq(1, 2, -2, -2, 0, 2, 1, -3, -6),
                      cab("Brasco - Chainsaw Bliss", 1.0, "Downtuned - Gonnojira", -3.0)),
         howler={}, legacy=False),

    dict(name="Must Mellow", file="Must Mellow.preset", preset_name="Must Mellow", version="1.0.0",
         notes="Warm jazz clean: pre-amp at its lowest, treble and presence down, the "
               "Tweaker and EQ round off the top and keep the warmth at 250 Hz rather "
               "than below 120 Hz, where hard low notes peaked, gate almost off. Warm "
               "ribbon-miked 1x12.",
         values=merge(tweaker(3.0, -4.0, -1.0, 1.0, -2.0),
                      amp(0.0, -5.0, -4.0, 0.0, 0.0, -4.0, 5.2),
                      eq(-4, -2, 2, 1, 0, -2, -4, -6, -8),
                      cab("StrummingShenanigans", 1.0)),
         howler={}, legacy=False),

    dict(name="Must Riff", file="Must Riff.preset", preset_name="must riff", version="1.0.0",
         notes="Classic metal riffing: a boosted amp at two thirds, a quarter "
               "Assault, everything a little forward. The classic 4x12 pair.",
         values=merge(ts808(0.125, 6.0, 1.0),
                      amp(0.65625, -42.0, 2.0, 2.0, 1.0, 1.0, -5.8, assault=25.0),
                      eq(0, 1, -1, -1, 1, 1, 0, -2, -3),
                      cab("WattAReign", 0.0, "AmpocalypseNow", -2.0)),
         howler={}, legacy=False, custom_irs=False),
]


# ---------------------------------------------------------------------------
# Text form, as the framework writes it.

def float32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def reduce_fixed(text):
    """Trailing zeros after the point go, one digit stays."""
    if "." not in text:
        return text
    head, tail = text.split(".")
    tail = tail.rstrip("0")
    return head + "." + (tail if tail else "0")


def serialise_double(value):
    """How the framework prints a double held in a property."""
    if value == 0.0:
        return "0.0"
    magnitude = abs(value)
    if magnitude >= 1.0e6 or magnitude <= 1.0e-5:
        raise ValueError("no preset value needs scientific notation: %r" % value)
    if float(int(value)) == value:
        return "%.1f" % value
    if magnitude < 1.0:
        places = 16 if magnitude >= 1e-1 else 17 if magnitude >= 1e-2 else 18 if magnitude >= 1e-3 \
            else 19 if magnitude >= 1e-4 else 20
    elif magnitude < 1e3:
        places = 15 if magnitude < 1e1 else 14 if magnitude < 1e2 else 13
    else:
        places = 12 if magnitude < 1e4 else 11 if magnitude < 1e5 else 10
    return reduce_fixed("%.*f" % (places, value))


LEGAL = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:-()_+=?!$#@[]/|*%~{}'\\")


def escape(text):
    out = []
    for character in text:
        if character in LEGAL:
            out.append(character)
        else:
            out.append({"&": "&amp;", '"': "&quot;", ">": "&gt;", "<": "&lt;"}.get(character)
                       or "&#%d;" % ord(character))
    return "".join(out)


def element(tag, attributes, indent, children=None):
    """One element the way the framework writes it with line wrap 60."""
    text = " " * indent + "<" + tag
    attribute_indent = indent + len(tag) + 1
    line_length = 0
    for name, value in attributes:
        if line_length > 60:
            text += "\r\n" + " " * attribute_indent
            line_length = 0
        attribute = " %s=\"%s\"" % (name, escape(value))
        text += attribute
        line_length += len(attribute.encode("utf-8"))
    if not children:
        return text + "/>"
    text += ">"
    for child in children:
        text += "\r\n" + child
    return text + "\r\n" + " " * indent + "</" + tag + ">"


def document_text(preset):
    values = dict(DEFAULTS)
    howler = preset.get("howler")
    for key, value in preset["values"].items():
        assert key in DEFAULTS, "%s: unknown parameter %s" % (preset["name"], key)
        assert key not in HOWLER_IDS, "%s: Howler settings go in 'howler'" % preset["name"]
        values[key] = float(value)
    if howler is not None:
        for key, value in howler.items():
            assert key in HOWLER_IDS, key
            values[key] = float(value)

    absent = set(preset.get("absent", []))
    no_value = set(preset.get("no_value", []))
    if howler is None:
        no_value |= set(HOWLER_SETTINGS)

    children = []
    for parameter_id in PARAMETER_IDS:
        if parameter_id in absent:
            continue
        if parameter_id in no_value:
            children.append(element("PARAM", [("id", parameter_id)], 2))
            continue
        value = values[parameter_id]
        low, high = RANGES[parameter_id]
        assert low <= value <= high, "%s: %s = %r out of range" % (preset["name"], parameter_id, value)
        children.append(element("PARAM", [("id", parameter_id), ("value", serialise_double(float32(value)))], 2))

    if preset.get("legacy"):
        for legacy_id in LEGACY_IDS:
            if legacy_id in LEGACY_FIXED:
                value = LEGACY_FIXED[legacy_id]
            else:
                value = values[LEGACY_SOURCES[legacy_id]]
            children.append(element("PARAM", [("id", legacy_id), ("value", serialise_double(float32(value)))], 2))

    for extra_id, value in preset.get("extra", {}).items():
        children.append(element("PARAM", [("id", extra_id), ("value", serialise_double(float32(value)))], 2))

    if preset.get("custom_irs", True):
        children.append(element("CustomIRs", [], 2))

    root_attributes = [("presetName", preset["preset_name"])]
    if "version" in preset:
        root_attributes.append(("version", preset["version"]))

    return ('<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n'
            + element("state", root_attributes, 0, children) + "\r\n")


# The size every built-in preset document must have, in bytes (inclusive).
DOCUMENT_BYTES = (3134, 3922)


def document_size_fits(data):
    return DOCUMENT_BYTES[0] <= len(data) <= DOCUMENT_BYTES[1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out-dir", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                          "..", "resources", "presets"))
    parser.add_argument("--check", action="store_true", help="compare with the files on disk, write nothing")
    args = parser.parse_args()

    assert len(PRESETS) == 32
    assert len({p["name"] for p in PRESETS}) == 32 and len({p["file"] for p in PRESETS}) == 32
    assert serialise_double(float32(0.2)) == "0.2000000029802322"
    assert serialise_double(float32(3.508003234863281)) == "3.508003234863281"

    os.makedirs(args.out_dir, exist_ok=True)
    differing = 0
    for preset in PRESETS:
        data = document_text(preset).encode("utf-8")
        path = os.path.join(args.out_dir, preset["file"])
        if not document_size_fits(data):
            print("%-22s %5d bytes: outside %d-%d" % ((preset["name"], len(data)) + DOCUMENT_BYTES),
                  file=sys.stderr)
            differing += 1
        if args.check:
            with open(path, "rb") as existing:
                if existing.read() != data:
                    print("%s differs" % path, file=sys.stderr)
                    differing += 1
        else:
            with open(path, "wb") as out:
                out.write(data)
        print("%-22s %5d bytes  %s" % (preset["name"], len(data), preset["file"]))
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
