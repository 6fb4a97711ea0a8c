"""Is a recording of the capture signal fit to train on?

Each check that fails gives one line: what is wrong, and what to do about it.
The level checks run on the raw file; the consistency checks on the recording
lined up with the signal (vantor_capture.align).
"""
import numpy as np

from . import align as al

CLIP_LEVEL = 0.9995            # of full scale: a sample this high was cut off
CLIPPED_SAMPLES_ALLOWED = 1
QUIET_PEAK_DBFS = -30.0
TARGET_PEAK_DBFS = -6.0
SILENT_PEAK_DBFS = -80.0
DC_OFFSET_LIMIT = 0.01         # of full scale (-40 dBFS)
# More than this past the signal's end means another take or another signal.
EXTRA_LENGTH_ALLOWED_S = 10.0
# Ring-out: the recording between these times after the burst stops, against
# the noise floor before the first blip.
RING_OUT_FROM_S = 0.05
RING_OUT_TO_S = 1.0
RING_OUT_ABOVE_FLOOR_DB = 10.0
RING_OUT_AUDIBLE_DBFS = -80.0
# ESR of one validation pass against the other: a 1 dB level change is 0.012.
VALIDATION_ESR_LIMIT = 0.01


def db(value):
    return 20.0 * np.log10(max(value, 1e-30))


def rms(x):
    return float(np.sqrt(np.mean(np.square(x)))) if len(x) else 0.0


def esr(reference, estimate):
    """Error-to-signal ratio: energy of the difference over the reference's."""
    return float(np.sum((reference - estimate) ** 2) / max(np.sum(reference ** 2), 1e-30))


class Report:
    def __init__(self, sample_rate):
        self.sample_rate = sample_rate
        self.failures = []
        self.warnings = []
        self.alignment = None
        self.validation_esr = None

    def fail(self, name, text):
        self.failures.append((name, text))

    def warn(self, name, text):
        self.warnings.append((name, text))

    @property
    def ok(self):
        return not self.failures

    def names(self):
        return [name for name, _ in self.failures]

    def lines(self):
        out = []
        if self.alignment is not None:
            a = self.alignment
            out.append("latency: %d samples (%.2f ms)" % (a.latency_samples, 1000.0 * a.latency_samples / self.sample_rate))
            out.append("drift: %+.1f ppm" % a.drift_ppm)
        if self.validation_esr is not None:
            out.append("validation passes agree: ESR %.2e" % self.validation_esr)
        out += ["warning: %s: %s" % w for w in self.warnings]
        out += ["FAIL %s: %s" % f for f in self.failures]
        if self.ok:
            out.append("ok: the recording is fit to train on")
        return out


def _levels(report, x):
    peak = float(np.max(np.abs(x))) if len(x) else 0.0
    if db(peak) < SILENT_PEAK_DBFS:
        report.fail("silent", "nothing was recorded (peak %.0f dBFS): arm the track that records the amp's "
                    "output and check the input the amp or re-amp return is plugged into" % db(peak))
        return False
    # The same for float files: the converter stops at full scale whatever
    # format the program stores, and past it only gain added afterwards goes.
    clipped = int(np.count_nonzero(np.abs(x) >= CLIP_LEVEL))
    if clipped > CLIPPED_SAMPLES_ALLOWED:
        report.fail("clipping", "%d samples at full scale: turn the interface's input gain down until the "
                    "loudest part peaks near %.0f dBFS" % (clipped, TARGET_PEAK_DBFS))
    elif db(peak) < QUIET_PEAK_DBFS:
        report.fail("quiet", "too quiet (peak %.1f dBFS): raise the interface's input gain by about %.0f dB "
                    "so the loudest part peaks near %.0f dBFS" % (db(peak), TARGET_PEAK_DBFS - db(peak),
                                                                  TARGET_PEAK_DBFS))
    offset = float(np.mean(x))
    if abs(offset) > DC_OFFSET_LIMIT:
        report.fail("dc-offset", "DC offset of %.3f (%.0f dBFS): the input adds DC; record through an "
                    "AC-coupled input or DI box, or switch on the interface's low-cut" % (offset, db(abs(offset))))
    return True


def _length(report, recording, layout, rate):
    needed = layout.end("blips-end")
    if len(recording) < needed:
        report.fail("too-short", "the recording is %.1f s, the signal %.1f s: record (or export) the whole "
                    "signal and a second after it" % (len(recording) / rate, layout.length / rate))
        return False
    extra = (len(recording) - layout.length) / rate
    if extra > EXTRA_LENGTH_ALLOWED_S:
        report.fail("too-long", "the recording runs %.0f s past the signal's end: export only the span of the "
                    "signal, from the position playback started" % extra)
    return True


def _ring_out(report, recording, layout, alignment):
    rate = layout.sample_rate
    floor = rms(recording[:max(layout.blip_starts("start")[0] - 1, 1)])
    start = layout.end("burst") + int(RING_OUT_FROM_S * rate)
    length = int((RING_OUT_TO_S - RING_OUT_FROM_S) * rate)
    tail = rms(al.aligned(recording, alignment, start, length))
    above = db(tail) - db(floor)
    if db(tail) > RING_OUT_AUDIBLE_DBFS and above > RING_OUT_ABOVE_FLOOR_DB:
        report.fail("time-effect", "sound goes on after the signal stops (%.0f dB above the noise floor): "
                    "switch off delay, reverb and any other time-based effect and record again" % above)


def _validation(report, recording, layout, alignment):
    first = al.aligned(recording, alignment, *layout.segments["validation-start"])
    second = al.aligned(recording, alignment, *layout.segments["validation-end"])
    report.validation_esr = esr(first, second)
    if report.validation_esr > VALIDATION_ESR_LIMIT:
        report.fail("inconsistent", "the validation passes at the start and the end differ (ESR %.3f, more than "
                    "%.2f): a knob, switch or volume moved during the recording, or an effect that changes "
                    "with time is on; leave everything alone and record again" % (
                        report.validation_esr, VALIDATION_ESR_LIMIT))


def check(signal, signal_rate, recording_audio, layout):
    """signal: the capture signal's samples; recording_audio: an audio.Audio."""
    report = Report(signal_rate)
    if recording_audio.sample_rate != signal_rate:
        report.fail("sample-rate", "the recording is at %d Hz, the signal at %d Hz: set the project and the "
                    "interface to %d Hz and record again" % (recording_audio.sample_rate, signal_rate, signal_rate))
        return report
    channel, x = recording_audio.recorded_channel()
    if recording_audio.channels > 1:
        report.warn("channels", "the recording has %d channels; channel %d, the loudest, is used"
                    % (recording_audio.channels, channel + 1))
    if not _levels(report, x):
        return report
    if not _length(report, x, layout, signal_rate):
        return report
    try:
        alignment = al.align(signal, x, layout)
    except al.AlignError as error:
        report.fail("alignment", str(error))
        return report
    report.alignment = alignment
    if not 0 <= alignment.latency_samples <= al.MAX_LATENCY_SAMPLES:
        report.fail("latency", "latency of %d samples is outside 0-%d: start the recording where playback "
                    "starts" % (alignment.latency_samples, al.MAX_LATENCY_SAMPLES))
    if abs(alignment.drift_ppm) > al.MAX_DRIFT_PPM + al.DRIFT_TOLERANCE_PPM:
        report.fail("drift", "the recorder's clock drifts %+.0f ppm from the player's: play and record through "
                     "one interface, or lock both to one clock" % alignment.drift_ppm)
    if alignment.polarity < 0:
        report.warn("polarity", "the recording is inverted (the device or a cable flips polarity); a model "
                    "learns it as it is")
    _ring_out(report, x, layout, alignment)
    _validation(report, x, layout, alignment)
    return report
