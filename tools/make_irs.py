#!/usr/bin/python3
"""Generate the built-in cabinet impulse responses of Vantor.

Usage (from the repository root, Debian's python3 with numpy, scipy and
matplotlib):

    /usr/bin/python3 tools/make_irs.py [--out-dir resources/irs] [--plot out/ir_responses.png]

Writes the 19 mono, 24-bit integer PCM WAV files into resources/irs/, a plot of
all magnitude responses into out/ir_responses.png and prints (and writes to
out/ir_report.txt) a table of level checks and of the most similar pairs.
The output is bit-identical on every run: all randomness comes from the fixed
per-IR seeds in the table below.

The model
---------
Each IR is what one or two microphones hear in front of one loudspeaker of a
guitar cabinet standing in a room.  For every microphone a magnitude response is
built as a product of the following factors, turned into a minimum-phase
impulse by the real-cepstrum method (so the energy arrives first and the peak
sits in the first few tenths of a millisecond), and then the room is added in
the time domain.

Loudspeaker in its box (table columns `speaker`, `fres`, `qres`, `dipole`,
`box`, `voice`, `fc_scale`, `order`):
  * Low end: a 2nd-order high-pass at `fres` with quality `qres`.  This is the
    cone's mass resonating against the stiffness of its suspension plus, in a
    closed box, the trapped air: closed backs have a high Q (1.0-1.65) and give
    the thump around 80-130 Hz, open backs a low Q (0.6-0.8).
  * Open backs only: a 1st-order high-pass at `dipole` Hz.  Below it the rear
    wave wraps around the baffle and cancels the front wave (acoustic dipole),
    which is why open cabinets sound looser and lighter in the bass.  The rear
    wave bouncing off the wall behind the cabinet comes back as an inverted,
    darker reflection (`rear_ms`, see the room below).
  * Box modes (`box`): standing waves in the enclosure and panel resonances,
    small peaks and dips between 150 and 1000 Hz (f, dB, Q).
  * Cone break-up: above about 1 kHz the paper cone no longer moves as a
    piston; rings and radial modes make the peaks and dips that give each
    speaker type its voice.  `SPEAKERS` holds the typical pattern of each type
    (f, dB, Q) and its upper roll-off (corner, Butterworth order): the cone
    stops radiating above roughly 5-7 kHz.  Every IR jitters its speaker's
    pattern (+-6 % in frequency, +-1 dB) and adds a few small irregularities of
    its own, because no two physical speakers are alike.  `fc_scale` moves the
    roll-off of that individual speaker (worn-in cones are darker), `order`
    its steepness; `voice` holds further broad features of one cabinet.
Microphone (table column `mics`: type, position, angle, distance, level):
  * Type (`MICS`): a dynamic cardioid (presence peak near 5-6 kHz and a bass
    roll-off that proximity fills in again), a larger dynamic (flatter top,
    slight mid scoop), a ribbon figure-8 (smooth falling top, strongest
    proximity effect) and a condenser (flat, a little air, hardly any proximity
    as used on room positions).
  * Position 0..1 from the dust cap (0) to the outer cone (1): high
    frequencies radiate mostly from the centre, so moving out lowers the
    roll-off, tames the break-up peaks and adds body around 300 Hz.
  * Angle off-axis in degrees: the directivity of a radiating disc,
    |2 J1(x)/x| with x = k a sin(angle), softened (a real cone is no rigid
    piston), darkens the upper range further.
  * Distance in cm: proximity bass boost for close pressure-gradient mics
    (falls with distance), and the direct-to-room ratio below.  With two mics
    the farther one arrives later by the path difference, less what the
    engineer slid it earlier when blending (`align_ms`); the rest gives the
    comb of a blended pair.
Room (table column `room`: speaker height, critical distance, T60, reflection
window, reflection count, darkness of the tail):
  * Floor reflection from the speaker height and mic distance (image source),
    further early reflections at seeded times within the window.  Every
    reflection's level follows spherical spreading relative to the direct
    path (d / (d + c t)) times a wall factor, and is low-passed (absorption),
    so a close mic is dry and a room mic hears the room.
  * A diffuse tail: seeded noise in three bands that decay with T60, T60*0.75
    and T60*0.45 (high frequencies die first), coloured by the direct
    response, starting after the first reflections with a build-up.  Its
    energy relative to the direct sound is (distance / critical distance)^2:
    about -30 dB for a close mic, near 0 dB for a mic across the room.
Each IR is rendered at the frame count of the catalogue, faded to zero over
its last samples (a half cosine, at most 50 ms), normalised to -1 dBFS peak and quantised
to 24 bits.  The files carry a RIFF LIST/INFO chunk (name, software, a
description) whose size makes every file exactly the size listed in the
resource catalogue.
"""

import argparse
import os
import struct
import sys

import numpy as np
from scipy import signal, special

SPEED_OF_SOUND_M_S = 343.0
FFT_SIZE = 1 << 16
PEAK_DBFS = -1.0
FULL_SCALE_24 = (1 << 23) - 1
# A mic this close gets the full proximity boost of its type.
CLOSE_MIC_CM = 2.5
PROXIMITY_CORNER_HZ = 160.0
# Off-axis, a real cone never nulls like a rigid piston does.
DIRECTIVITY_FLOOR_DB = -15.0

# Loudspeaker types: cone break-up pattern (f Hz, dB, Q), upper roll-off corner
# in Hz and its Butterworth order, effective radiating radius of the centre in m.
SPEAKERS = {
    # 25 W British ceramic, vintage voicing: mid-forward, early soft top.
    "brit_25w": dict(breakup=[(1100, 3.0, 1.8), (2300, 5.0, 2.5), (3300, -4.0, 4.0),
                              (4200, 3.0, 3.0)],
                     fc=5000.0, order=4, radius=0.10),
    # 30 W British ceramic, modern voicing: dip near 1.4 kHz, aggressive 2.6 kHz.
    "brit_30w": dict(breakup=[(900, 2.0, 1.5), (1400, -3.5, 3.0), (2600, 6.0, 2.0),
                              (4000, 3.0, 3.0), (4800, -5.0, 5.0)],
                     fc=5800.0, order=5, radius=0.10),
    # 75 W British ceramic: scooped, tight, fizzy upper peak.
    "brit_75w": dict(breakup=[(800, -3.0, 1.0), (2000, 4.0, 1.5), (3200, -3.0, 3.0),
                              (4500, 5.0, 2.5)],
                     fc=6500.0, order=4, radius=0.09),
    # High-power British ceramic for low tunings: lean low-mids, hard 3 kHz.
    "brit_100w": dict(breakup=[(450, -2.0, 1.2), (1200, 1.5, 2.0), (3000, 5.0, 1.8),
                               (3900, -3.0, 4.0), (5200, 2.5, 3.0)],
                      fc=6200.0, order=5, radius=0.09),
    # Vintage alnico, chimey: wide top, sweet 2.9 kHz, 4.8 kHz sparkle.
    "alnico_blue": dict(breakup=[(1200, 2.0, 1.0), (2900, 4.0, 2.0), (3800, -3.0, 4.0),
                                 (4800, 4.5, 3.0)],
                        fc=6200.0, order=4, radius=0.11),
    # Alnico with a heavier cone: warm, smooth, round mids.
    "alnico_cream": dict(breakup=[(700, 1.5, 1.2), (1700, 3.0, 1.5), (2600, -2.0, 3.0),
                                  (3500, 3.0, 2.0)],
                         fc=5300.0, order=4, radius=0.11),
    # American 12", big magnet: scooped mids, glassy highs, extended top.
    "us_12": dict(breakup=[(500, -3.0, 0.8), (2000, 2.0, 1.5), (3600, 3.5, 2.0),
                           (4600, -3.0, 4.0)],
                  fc=7000.0, order=4, radius=0.10),
    # Vintage American ceramic 12": honky low-mids, early soft top.
    "us_12_vintage": dict(breakup=[(1000, 2.5, 1.2), (1800, 3.5, 2.0), (2600, -3.0, 3.5),
                                   (3400, 2.5, 2.5)],
                          fc=4800.0, order=4, radius=0.10),
    # American 10": bright, light cone, quick response.
    "us_10": dict(breakup=[(1500, 3.0, 1.2), (3200, 4.0, 2.0), (4300, -2.5, 4.0),
                           (5200, 2.0, 3.0)],
                  fc=7000.0, order=4, radius=0.08),
}

# Microphone types: response features (f, dB, Q), top roll-off (corner Hz,
# order; None for none), bass roll-off corner of the capsule (2nd order) and the
# largest proximity boost in dB (reached at 2.5 cm).
MICS = {
    "dyn57": dict(peaks=[(5500, 4.0, 1.2), (2800, 1.0, 1.5)], lp=(13000.0, 2),
                  hp=70.0, prox_db=6.0),
    "dyn421": dict(peaks=[(900, -1.5, 1.0), (4500, 2.5, 1.5)], lp=(14000.0, 2),
                   hp=50.0, prox_db=5.0),
    "ribbon": dict(peaks=[(150, 1.5, 0.8), (9000, -4.0, 0.5)], lp=(8000.0, 1),
                   hp=30.0, prox_db=8.0),
    "condenser": dict(peaks=[(3500, 1.5, 1.0), (10000, 1.0, 0.8)], lp=None,
                      hp=25.0, prox_db=1.0),
}

# One row per built-in IR, in catalogue order.
#   file, display name, rate, frames, bytes: fixed by the resource catalogue
#   seed: makes the speaker's irregularities, the reflections and the tail
#   speaker, fc_scale: speaker type and this unit's top roll-off factor
#   order (optional): this unit's roll-off order instead of the type's (cone
#          doping and surround damping make some cones fall off faster)
#   fres, qres: box resonance; dipole: open-back cancellation corner (0 = closed)
#   rear_ms: delay of the rear wave off the back wall (open backs, else 0)
#   box: box modes (f, dB, Q); voice: extra tuning of this cabinet (f, dB, Q)
#   mics: (type, position 0..1, angle deg, distance cm, level dB)
#   align_ms (optional): how far the farther mic of a pair was slid earlier
#          when it was blended, leaving only a small comb high up
#   room: (speaker height m, critical distance m, T60 s, reflection window ms,
#          reflection count, tail low-pass Hz)
IR_TABLE = [
    dict(file="WattAReign.wav", name="WattAReign", rate=44100, frames=18099, bytes=55034,
         desc="4x12 closed, 25 W British ceramic, dynamic at the cap edge",
         seed=101, speaker="brit_25w", fc_scale=1.11, order=6, fres=94, qres=1.15, dipole=0,
         rear_ms=0, box=[(190, 2.0, 3.0), (330, -1.5, 4.0)], voice=[],
         mics=[("dyn57", 0.35, 0, 2.5, 0.0)],
         room=(0.9, 0.9, 0.25, 18, 7, 3500)),
    dict(file="AmpocalypseNow.wav", name="AmpocalypseNow", rate=44100, frames=16883,
         bytes=51386, desc="4x12 closed, 30 W British ceramic, dynamic on the cap",
         seed=102, speaker="brit_30w", fc_scale=1.11, order=6, fres=89, qres=1.3, dipole=0,
         rear_ms=0, box=[(175, 2.0, 3.0), (410, -1.0, 4.0)], voice=[],
         mics=[("dyn57", 0.0, 0, 2.5, 0.0)],
         room=(0.9, 0.9, 0.22, 16, 7, 3500)),
    dict(file="AmpsolutelyFabulous.wav", name="AmpsolutelyFabulous", rate=44100,
         frames=18038, bytes=54850,
         desc="2x12 open back, vintage alnico, condenser at 30 cm",
         seed=103, speaker="alnico_blue", fc_scale=1.11, fres=98, qres=0.65, dipole=140,
         rear_ms=2.2, box=[(260, 1.0, 2.0)], voice=[(750, 1.5, 1.2)],
         mics=[("condenser", 0.2, 0, 30.0, 0.0)],
         room=(0.5, 0.8, 0.32, 22, 9, 4500)),
    dict(file="Cab-inFever.wav", name="Cab-inFever", rate=44100, frames=18496,
         bytes=56224, desc="1x12 open back, American 12\", dynamic 30 degrees off-axis",
         seed=104, speaker="us_12", fc_scale=1.06, fres=105, qres=0.65, dipole=160,
         rear_ms=1.6, box=[(420, 2.0, 2.5)], voice=[],
         mics=[("dyn57", 0.3, 30, 4.0, 0.0)],
         room=(0.4, 0.8, 0.30, 20, 8, 4000)),
    dict(file="Cab-oodleOfFun.wav", name="Cab-oodleOfFun", rate=44100, frames=16883,
         bytes=51386, desc="4x10 open back, American 10\", dynamic on the cap",
         seed=105, speaker="us_10", fc_scale=1.11, fres=112, qres=0.8, dipole=160,
         rear_ms=2.0, box=[(300, 1.5, 2.0), (650, 1.0, 3.0)], voice=[],
         mics=[("dyn57", 0.05, 0, 2.5, 0.0)],
         room=(0.6, 0.9, 0.28, 18, 8, 4000)),
    dict(file="FretNotMyFriend.wav", name="FretNotMyFriend", rate=44100, frames=17972,
         bytes=54652, desc="2x12 closed, 30 W British ceramic, ribbon at 15 cm",
         seed=106, speaker="brit_30w", fc_scale=0.95, order=7, fres=90, qres=1.05, dipole=0,
         rear_ms=0, box=[(230, 1.5, 3.0), (520, -1.5, 3.0)], voice=[],
         mics=[("ribbon", 0.3, 0, 15.0, 0.0)],
         room=(0.6, 0.8, 0.25, 18, 8, 3000)),
    dict(file="GraveyardGiggles.wav", name="GraveyardGiggles", rate=44100, frames=18224,
         bytes=55408, desc="4x12 closed, 30 W British ceramic, dynamic off-axis at the edge",
         seed=107, speaker="brit_30w", fc_scale=0.9, order=4, fres=84, qres=1.5, dipole=0,
         rear_ms=0, box=[(180, 1.5, 3.0), (360, -2.0, 3.0)], voice=[(800, 2.0, 1.0)],
         mics=[("dyn57", 0.7, 35, 2.5, 0.0)],
         room=(0.9, 0.9, 0.24, 18, 7, 3000)),
    dict(file="MarshmallowMauler.wav", name="MarshmallowMauler", rate=44100, frames=16883,
         bytes=51386, desc="4x12 closed, 25 W British ceramic, ribbon at 60 cm",
         seed=108, speaker="brit_25w", fc_scale=0.85, fres=78, qres=1.35, dipole=0,
         rear_ms=0, box=[(200, 2.0, 2.5)], voice=[(2500, -1.5, 1.0)],
         mics=[("ribbon", 0.4, 10, 60.0, 0.0)],
         room=(0.9, 1.0, 0.30, 24, 10, 2500)),
    dict(file="OhmSweetOhm.wav", name="OhmSweetOhm", rate=44100, frames=18553,
         bytes=56396, desc="1x12 closed compact, American 12\", condenser at 10 cm",
         seed=109, speaker="us_12", fc_scale=0.9, order=5, fres=128, qres=1.0, dipole=0,
         rear_ms=0, box=[(480, 2.5, 2.5), (900, -1.5, 3.0)], voice=[],
         mics=[("condenser", 0.15, 0, 10.0, 0.0)],
         room=(0.4, 0.8, 0.30, 20, 8, 4500)),
    dict(file="PickOfTheLitter.wav", name="PickOfTheLitter", rate=44100, frames=16883,
         bytes=51386,
         desc="2x12 open back, vintage American ceramic, large dynamic at the cap edge",
         seed=110, speaker="us_12_vintage", fc_scale=1.0, order=6, fres=96, qres=0.75, dipole=210,
         rear_ms=2.4, box=[(280, 1.5, 2.5)], voice=[(1800, 1.5, 1.5)],
         mics=[("dyn421", 0.4, 0, 3.0, 0.0)],
         room=(0.5, 0.8, 0.28, 20, 8, 4000)),
    dict(file="SoundsLikeAPlan.wav", name="SoundsLikeAPlan", rate=44100, frames=18226,
         bytes=55414, desc="1x10 open back small combo, American 10\", dynamic at 5 cm",
         seed=111, speaker="us_10", fc_scale=0.85, fres=125, qres=0.6, dipole=230,
         rear_ms=1.2, box=[(950, 3.0, 1.5), (550, 1.5, 2.0)], voice=[],
         mics=[("dyn57", 0.25, 15, 5.0, 0.0)],
         room=(0.3, 0.7, 0.26, 16, 8, 3500)),
    dict(file="StringsAndZings.wav", name="StringsAndZings", rate=44100, frames=16883,
         bytes=51386, desc="2x12 closed, vintage alnico, dynamic on the cap",
         seed=112, speaker="alnico_blue", fc_scale=1.1, fres=116, qres=1.1, dipole=0,
         rear_ms=0, box=[(240, 1.5, 3.0)], voice=[(600, -1.5, 1.0)],
         mics=[("dyn57", 0.0, 0, 2.5, 0.0)],
         room=(0.6, 0.8, 0.24, 18, 7, 4000)),
    dict(file="StringsAttached.wav", name="StringsAttached", rate=44100, frames=18027,
         bytes=54818, desc="4x12 closed, 30 W British ceramic, condenser in the room at 1.5 m",
         seed=113, speaker="brit_30w", fc_scale=1.05, order=6, fres=80, qres=1.4, dipole=0,
         rear_ms=0, box=[(185, 1.5, 3.0)], voice=[],
         mics=[("condenser", 0.0, 0, 150.0, 0.0)],
         room=(0.9, 1.1, 0.35, 30, 14, 3500)),
    dict(file="StrummingShenanigans.wav", name="StrummingShenanigans", rate=44100,
         frames=18459, bytes=56114, desc="1x12 open back, warm alnico, ribbon at 30 cm",
         seed=114, speaker="alnico_cream", fc_scale=1.0, fres=100, qres=0.62, dipole=210,
         rear_ms=1.5, box=[(380, 1.5, 2.0)], voice=[],
         mics=[("ribbon", 0.1, 0, 30.0, 0.0)],
         room=(0.4, 0.8, 0.32, 22, 9, 3000)),
    dict(file="ThroneRoomTones.wav", name="ThroneRoomTones", rate=44100, frames=18096,
         bytes=55024, desc="4x12 closed, 75 W British ceramic, condenser far in a large room",
         seed=115, speaker="brit_75w", fc_scale=1.0, fres=82, qres=1.6, dipole=0,
         rear_ms=0, box=[(165, 2.0, 3.0), (300, -1.5, 3.0)], voice=[],
         mics=[("condenser", 0.1, 0, 200.0, 0.0)],
         room=(1.0, 1.6, 0.40, 40, 16, 3000)),
    dict(file="BrascoChainsawBliss.wav", name="Brasco - Chainsaw Bliss", rate=48000,
         frames=6849, bytes=20669,
         desc="4x12 closed, 30 W British ceramic, large dynamic at the cap edge, tight",
         seed=116, speaker="brit_30w", fc_scale=1.1, order=6, fres=111, qres=1.65, dipole=0,
         rear_ms=0, box=[(200, 1.0, 3.0), (420, -2.0, 2.5)],
         voice=[(700, -4.0, 0.9), (3100, 3.5, 2.0)],
         mics=[("dyn421", 0.5, 15, 2.5, 0.0)],
         room=(0.9, 0.8, 0.10, 10, 5, 3500)),
    dict(file="KL_MIX_Modern.wav", name="Kestrel - Mix Modern", rate=48000, frames=10000,
         bytes=30122,
         desc="4x12 closed, 75 W British ceramic, dynamic on the cap blended with a ribbon",
         seed=117, speaker="brit_75w", fc_scale=1.0, fres=90, qres=1.45, dipole=0,
         rear_ms=0, box=[(180, 1.5, 3.0)], voice=[(500, -2.5, 0.9)],
         mics=[("dyn57", 0.1, 0, 2.5, 0.0), ("ribbon", 0.3, 0, 12.0, -2.0)], align_ms=0.22,
         room=(0.9, 0.9, 0.14, 14, 6, 3000)),
    dict(file="TD_DT_Gonnojira.wav", name="Downtuned - Gonnojira", rate=48000,
         frames=10000, bytes=30654,
         desc="4x12 closed, high-power British ceramic, dynamic and condenser, deep",
         seed=118, speaker="brit_100w", fc_scale=1.0, fres=78, qres=1.55, dipole=0,
         rear_ms=0, box=[(150, 2.0, 2.5), (280, -1.5, 3.0)], voice=[],
         mics=[("dyn421", 0.2, 0, 2.5, 0.0), ("condenser", 0.0, 0, 20.0, -4.0)], align_ms=0.45,
         room=(0.9, 0.9, 0.14, 14, 6, 3000)),
    dict(file="TD_RH_BaldBeauty.wav", name="Rhythm - Bald Beauty", rate=48000,
         frames=7616, bytes=22892,
         desc="2x12 closed, 25 W British ceramic, dynamic 20 degrees off-axis",
         seed=119, speaker="brit_25w", fc_scale=1.0, fres=116, qres=1.2, dipole=0,
         rear_ms=0, box=[(250, 1.5, 3.0)], voice=[(1000, 1.5, 1.5)],
         mics=[("dyn57", 0.5, 20, 2.5, 0.0)],
         room=(0.6, 0.8, 0.10, 10, 5, 3500)),
]


# --- analog prototype magnitudes, evaluated on a frequency grid ---------------

def _s(f, f0):
    return 1j * np.asarray(f, dtype=np.float64) / f0


def peaking(f, f0, gain_db, q):
    a = 10.0 ** (gain_db / 40.0)
    s = _s(f, f0)
    return np.abs((s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0))


def highpass2(f, f0, q):
    s = _s(f, f0)
    return np.abs(s * s / (s * s + s / q + 1.0))


def highpass1(f, f0):
    s = _s(f, f0)
    return np.abs(s / (s + 1.0))


def butter_lowpass(f, fc, order):
    return 1.0 / np.sqrt(1.0 + (np.asarray(f) / fc) ** (2 * order))


def shelf_boost(f, f0, gain_db):
    """Smooth low boost: full gain well below f0, none well above."""
    return 10.0 ** (gain_db / (1.0 + (np.asarray(f) / f0) ** 2) / 20.0)


def disc_directivity(f, radius_m, angle_deg):
    """Softened far-field directivity of a radiating disc."""
    x = 2.0 * np.pi * np.asarray(f) * radius_m * np.sin(np.radians(angle_deg)) \
        / SPEED_OF_SOUND_M_S
    x = np.maximum(x, 1e-9)
    d = np.abs(2.0 * special.j1(x) / x)
    floor = 10.0 ** (DIRECTIVITY_FLOOR_DB / 20.0)
    return np.sqrt(d * d + floor * floor) / np.sqrt(1.0 + floor * floor)


# --- the model ---------------------------------------------------------------

def speaker_features(row, rng):
    """The speaker type's break-up pattern, jittered for this unit."""
    feats = []
    for f0, g, q in SPEAKERS[row["speaker"]]["breakup"]:
        feats.append((f0 * np.exp(rng.normal(0.0, 0.06)), g + rng.normal(0.0, 1.0), q))
    for _ in range(int(rng.integers(3, 6))):
        f0 = float(np.exp(rng.uniform(np.log(700.0), np.log(6500.0))))
        g = float(rng.uniform(1.0, 3.0) * rng.choice([-1.0, 1.0]))
        feats.append((f0, g, float(rng.uniform(2.0, 7.0))))
    return feats


def mic_magnitude(f, row, breakup, mic):
    kind, position, angle_deg, distance_cm, _ = mic
    spk = SPEAKERS[row["speaker"]]
    m = MICS[kind]
    mag = highpass2(f, row["fres"], row["qres"])
    if row["dipole"] > 0:
        mag = mag * highpass1(f, row["dipole"])
    for f0, g, q in row["box"] + row["voice"]:
        mag = mag * peaking(f, f0, g, q)
    # Away from the dust cap the mic hears less of the centre's break-up and
    # treble and more of the outer cone's body.
    breakup_scale = 1.0 - 0.4 * position
    for f0, g, q in breakup:
        mag = mag * peaking(f, f0, g * breakup_scale, q)
    mag = mag * peaking(f, 300.0, 1.5 * position, 0.8)
    fc = spk["fc"] * row["fc_scale"] * (1.12 - 0.35 * position)
    mag = mag * butter_lowpass(f, fc, row.get("order", spk["order"]))
    if angle_deg > 0:
        mag = mag * disc_directivity(f, spk["radius"], angle_deg)
    for f0, g, q in m["peaks"]:
        mag = mag * peaking(f, f0, g, q)
    if m["lp"] is not None:
        mag = mag * butter_lowpass(f, m["lp"][0], m["lp"][1])
    mag = mag * highpass2(f, m["hp"], 0.707)
    prox_db = m["prox_db"] * min(1.0, CLOSE_MIC_CM / distance_cm)
    mag = mag * shelf_boost(f, PROXIMITY_CORNER_HZ, prox_db)
    return mag


def minimum_phase_spectrum(mag):
    """Minimum-phase spectrum with the given magnitude (real cepstrum folding)."""
    n = 2 * (len(mag) - 1)
    cep = np.fft.irfft(np.log(np.maximum(mag, 1e-7)), n)
    fold = np.zeros(n)
    fold[0] = 1.0
    fold[1:n // 2] = 2.0
    fold[n // 2] = 1.0
    return np.exp(np.fft.rfft(cep * fold))


def one_pole_lowpass(x, fc, fs):
    a = np.exp(-2.0 * np.pi * fc / fs)
    return signal.lfilter([1.0 - a], [1.0, -a], x)


def room_response(direct, row, mic, fs, n, rng):
    """Early reflections and diffuse tail for one mic, added to its direct sound."""
    _, _, _, distance_cm, _ = mic
    height_m, critical_m, t60_s, window_ms, count, tail_lp_hz = row["room"]
    d = distance_cm / 100.0
    out = np.zeros(n)
    out[:min(n, len(direct))] += direct[:n]

    def add_reflection(delay_s, gain, lp_hz):
        start = int(round(delay_s * fs))
        if start >= n:
            return
        refl = gain * one_pole_lowpass(direct, lp_hz, fs)
        length = min(len(refl), n - start)
        out[start:start + length] += refl[:length]

    # Floor: image source mirrored at the floor, a hard surface.
    floor_path = np.hypot(d, 2.0 * height_m)
    add_reflection((floor_path - d) / SPEED_OF_SOUND_M_S, 0.8 * d / floor_path, 6000.0)
    # Open back: the rear wave, inverted, off the wall behind the cabinet.
    if row["rear_ms"] > 0:
        t = row["rear_ms"] / 1000.0
        add_reflection(t, -0.6 * d / (d + SPEED_OF_SOUND_M_S * t), 2500.0)
    # Walls, ceiling, furniture.
    first_s = max(2.0, (floor_path - d) / SPEED_OF_SOUND_M_S * 1000.0) / 1000.0
    times = np.sort(rng.uniform(first_s, window_ms / 1000.0, int(count)))
    for t in times:
        gain = rng.uniform(0.4, 0.8) * d / (d + SPEED_OF_SOUND_M_S * t)
        add_reflection(t, gain, float(rng.uniform(2000.0, 6000.0)))

    # Diffuse tail: three bands, the higher ones decaying faster.
    t = np.arange(n) / fs
    onset_s = first_s
    build_s = 0.006
    ramp = np.clip((t - onset_s) / build_s, 0.0, 1.0)
    ramp = 0.5 - 0.5 * np.cos(np.pi * ramp)
    tail = np.zeros(n)
    edges = [None, 500.0, 2000.0, None]
    for band, t60_factor in enumerate([1.0, 0.75, 0.45]):
        noise = rng.standard_normal(n)
        lo, hi = edges[band], edges[band + 1]
        if lo is None:
            sos = signal.butter(4, hi, "lowpass", fs=fs, output="sos")
        elif hi is None:
            sos = signal.butter(4, lo, "highpass", fs=fs, output="sos")
        else:
            sos = signal.butter(4, [lo, hi], "bandpass", fs=fs, output="sos")
        env = np.exp(-6.91 * np.maximum(t - onset_s, 0.0) / (t60_s * t60_factor))
        tail += signal.sosfilt(sos, noise) * env * ramp
    tail = one_pole_lowpass(tail, tail_lp_hz, fs)
    tail = signal.fftconvolve(tail, direct[:n])[:n]
    direct_energy = np.sum(direct[:n] ** 2)
    tail_energy = np.sum(tail ** 2)
    # Beyond the critical distance the room is louder than the cabinet.
    wanted = direct_energy * (d / critical_m) ** 2
    out += tail * np.sqrt(wanted / tail_energy)
    return out


def render(row):
    fs = row["rate"]
    n = row["frames"]
    rng = np.random.default_rng(row["seed"])
    f = np.fft.rfftfreq(FFT_SIZE, 1.0 / fs)
    breakup = speaker_features(row, rng)
    nearest_cm = min(m[3] for m in row["mics"])
    total = np.zeros(n)
    for mic in row["mics"]:
        spectrum = minimum_phase_spectrum(mic_magnitude(f, row, breakup, mic))
        delay_s = (mic[3] - nearest_cm) / 100.0 / SPEED_OF_SOUND_M_S
        if mic[3] > nearest_cm:
            delay_s = max(0.0, delay_s - row.get("align_ms", 0.0) / 1000.0)
        spectrum = spectrum * np.exp(-2j * np.pi * f * delay_s)
        direct = np.fft.irfft(spectrum, FFT_SIZE)[:n]
        total += 10.0 ** (mic[4] / 20.0) * room_response(direct, row, mic, fs, n, rng)
    fade = min(n // 8, int(0.05 * fs))
    total[n - fade:] *= 0.5 + 0.5 * np.cos(np.pi * np.arange(1, fade + 1) / fade)
    total *= 10.0 ** (PEAK_DBFS / 20.0) / np.max(np.abs(total))
    return np.round(total * FULL_SCALE_24).astype(np.int64)


# --- WAV writing ---------------------------------------------------------------

def info_chunk(size, items):
    """A LIST/INFO chunk of exactly `size` bytes, the last item NUL-padded to fit."""
    if size == 0:
        return b""
    body = b""
    for i, (key, text) in enumerate(items):
        data = text.encode("ascii") + b"\0"
        data += b"\0" * (len(data) % 2)
        last = i == len(items) - 1
        room = size - 12 - len(body) - 8
        if last:
            if room < 2:
                break
            if len(text) + 1 > room:
                # Cut at a word boundary rather than mid-word.
                text = text[:room - 1].rsplit(" ", 1)[0].rstrip(",")
            data = text.encode("ascii") + b"\0" * (room - len(text))
        elif len(data) + 8 > room - 10:
            continue
        body += key.encode("ascii") + struct.pack("<I", len(data)) + data
    chunk = b"LIST" + struct.pack("<I", 4 + len(body)) + b"INFO" + body
    if len(chunk) != size:
        raise ValueError("cannot build an INFO chunk of %d bytes" % size)
    return chunk


def wav_bytes(row, samples):
    data = samples.astype("<i4").tobytes()
    data = b"".join(data[i:i + 3] for i in range(0, len(data), 4))
    extra = row["bytes"] - 44 - len(data)
    pad = b""
    # RIFF pads an odd chunk to even length; the data chunk comes last so that
    # a file whose catalogued size leaves no room for the pad byte stays valid
    # for readers.
    if len(data) % 2 == 1 and extra % 2 == 1:
        pad = b"\0"
        extra -= 1
    info = info_chunk(extra, [("INAM", row["name"]),
                              ("ISFT", "Vantor tools/make_irs.py"),
                              ("ICMT", row["desc"])])
    fmt = struct.pack("<HHIIHH", 1, 1, row["rate"], row["rate"] * 3, 3, 24)
    chunks = b"fmt " + struct.pack("<I", len(fmt)) + fmt + info \
        + b"data" + struct.pack("<I", len(data)) + data + pad
    out = b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks
    assert len(out) == row["bytes"], (row["file"], len(out))
    return out


# --- analysis ------------------------------------------------------------------

def smoothed_response_db(x, fs, grid, fraction=6):
    """Magnitude in dB on `grid`, smoothed over 1/fraction octave (power mean)."""
    n = 1 << 17
    spec = np.abs(np.fft.rfft(x, n)) ** 2
    freqs = np.fft.rfftfreq(n, 1.0 / fs)
    cum = np.concatenate([[0.0], np.cumsum(spec)])
    half = 2.0 ** (0.5 / fraction)
    lo = np.searchsorted(freqs, grid / half)
    hi = np.maximum(np.searchsorted(freqs, grid * half), lo + 1)
    return 10.0 * np.log10((cum[hi] - cum[lo]) / (hi - lo) + 1e-30)


def analyse(rows, irs, plot_path, report_path):
    grid = np.geomspace(20.0, 20000.0, 400)
    curves = []
    lines = []
    lines.append("%-26s %6s %6s %8s %8s %8s %9s %9s" % (
        "file", "rate", "frames", "peak dB", "peak ms", "DC", "20-100Hz", "10k-1k"))
    for row, ir in zip(rows, irs):
        x = ir / FULL_SCALE_24
        fs = row["rate"]
        db = smoothed_response_db(x, fs, grid)
        db -= np.max(db[(grid > 60) & (grid < 8000)])
        curves.append(db)
        at = lambda hz: float(np.interp(np.log(hz), np.log(grid), db))
        lines.append("%-26s %6d %6d %8.2f %8.3f %8.1e %9.1f %9.1f" % (
            row["file"], fs, len(ir), 20 * np.log10(np.max(np.abs(x))),
            1000.0 * np.argmax(np.abs(x)) / fs, np.sum(x) / len(x),
            at(20) - max(at(f) for f in (80, 90, 100, 110, 120)), at(10000) - at(1000)))
    curves = np.array(curves)
    corr = np.corrcoef(curves)
    band = (grid >= 80) & (grid <= 8000)
    pairs = []
    for i in range(len(rows)):
        for j in range(i + 1, len(rows)):
            diff = curves[i, band] - curves[j, band]
            diff -= np.mean(diff)
            pairs.append((corr[i, j], np.sqrt(np.mean(diff ** 2)), i, j))
    pairs.sort(reverse=True)
    lines.append("")
    lines.append("closest pairs (Pearson r of 1/6-octave dB, 20 Hz-20 kHz; "
                 "rms dB difference 80 Hz-8 kHz)")
    for r, rms, i, j in pairs[:10]:
        lines.append("  %.4f  %5.2f dB  %s / %s" % (r, rms, rows[i]["file"], rows[j]["file"]))
    report = "\n".join(lines)
    print(report)
    os.makedirs(os.path.dirname(report_path) or ".", exist_ok=True)
    with open(report_path, "w") as fh:
        fh.write(report + "\n")

    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    groups = [range(0, 5), range(5, 10), range(10, 15), range(15, 19)]
    fig, axes = plt.subplots(2, 2, figsize=(15, 9), sharex=True, sharey=True)
    for ax, group in zip(axes.flat, groups):
        for i in group:
            ax.semilogx(grid, curves[i], label="%s (%s)" % (rows[i]["name"], rows[i]["desc"]))
        ax.set_xlim(20, 20000)
        ax.set_ylim(-60, 6)
        ax.grid(True, which="both", alpha=0.3)
        ax.legend(fontsize=6.5, loc="lower left")
    for ax in axes[1]:
        ax.set_xlabel("Hz")
    for ax in axes[:, 0]:
        ax.set_ylabel("dB (1/6 octave)")
    fig.suptitle("Vantor built-in cabinet IRs: magnitude responses")
    fig.tight_layout()
    os.makedirs(os.path.dirname(plot_path) or ".", exist_ok=True)
    fig.savefig(plot_path, dpi=110)
    return pairs


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out-dir", default=os.path.join(root, "resources", "irs"))
    parser.add_argument("--plot", default=os.path.join(root, "out", "ir_responses.png"))
    args = parser.parse_args()
    os.makedirs(args.out_dir, exist_ok=True)
    irs = []
    for row in IR_TABLE:
        ir = render(row)
        assert len(ir) == row["frames"]
        assert np.max(np.abs(ir)) <= FULL_SCALE_24
        with open(os.path.join(args.out_dir, row["file"]), "wb") as fh:
            fh.write(wav_bytes(row, ir))
        irs.append(ir)
    report_path = os.path.join(os.path.dirname(args.plot), "ir_report.txt")
    pairs = analyse(IR_TABLE, irs, args.plot, report_path)
    if pairs[0][0] >= 0.98:
        print("warning: two responses are nearly identical", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
