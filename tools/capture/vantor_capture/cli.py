"""vantor-capture: capture your own amp or pedal.

  vantor-capture signal -o capture-signal.wav     the signal to play through it
  vantor-capture check capture-signal.wav rec.wav  is the recording fit to train on?
  vantor-capture compare model.nam rec.wav --signal capture-signal.wav
  vantor-capture train capture-signal.wav rec.wav -o my-amp.nam   a model of it
"""
import argparse
import os
import sys

import numpy as np

from . import audio
from . import layout as lay

EXIT_OK = 0
EXIT_FAILED_CHECKS = 1
EXIT_ERROR = 2
EXIT_INTERRUPTED = 130


class UsageError(Exception):
    pass


def _read(path):
    try:
        return audio.read_wav(path)
    except OSError as error:
        raise UsageError("%s: %s" % (path, error.strerror or error))
    except audio.AudioError as error:
        raise UsageError(str(error))


def _load_signal(path, layout_path):
    layout_path = layout_path or lay.path_beside(path)
    try:
        layout = lay.load(layout_path)
    except OSError:
        raise UsageError("%s: the signal's layout is missing (it is written beside the signal; pass --layout)"
                         % layout_path)
    except (ValueError, KeyError) as error:
        raise UsageError("%s: %s" % (layout_path, error))
    signal = _read(path)
    if signal.sample_rate != layout.sample_rate or len(signal.mono) != layout.length:
        raise UsageError("%s does not match its layout %s: write both again with `vantor-capture signal`"
                         % (path, layout_path))
    return signal.mono, layout


def cmd_signal(args):
    from . import signal as sig
    try:
        layout = lay.build(args.seconds)
    except ValueError as error:
        raise UsageError(str(error))
    x = sig.render(layout)
    audio.write_wav24(args.output, x, layout.sample_rate)
    layout_path = lay.path_beside(args.output)
    lay.save(layout, layout_path)
    print("%s: %.1f s at %d Hz, 24-bit mono, peak %.2f dBFS; layout in %s" % (
        args.output, layout.length / layout.sample_rate, layout.sample_rate,
        20 * np.log10(np.max(np.abs(x))), layout_path))
    return EXIT_OK


def cmd_check(args):
    from . import checks
    signal, layout = _load_signal(args.signal, args.layout)
    report = checks.check(signal, layout.sample_rate, _read(args.recording), layout)
    for line in report.lines():
        print(line, file=sys.stdout if not line.startswith("FAIL") else sys.stderr)
    return EXIT_OK if report.ok else EXIT_FAILED_CHECKS


def cmd_compare(args):
    from . import align as al
    from . import compare as cmp
    signal, layout = _load_signal(args.signal, args.layout)
    recording = _read(args.recording)
    if recording.sample_rate != layout.sample_rate:
        raise UsageError("the recording is at %d Hz, the signal at %d Hz" % (recording.sample_rate,
                                                                            layout.sample_rate))
    try:
        document = cmp.load_model(args.model)
        rate = cmp.model_rate(document)
        if rate and int(rate) != layout.sample_rate:
            print("warning: the model was made at %s Hz, the signal is at %d Hz" % (rate, layout.sample_rate))
        _, take = recording.recorded_channel()
        alignment = al.align(signal, take, layout)
        print("latency: %d samples, drift: %+.1f ppm" % (alignment.latency_samples, alignment.drift_ppm))
        for segment in ("validation-start", "validation-end"):
            value = cmp.compare(document, signal, take, layout, alignment, segment, args.knob)
            print("ESR on %s: %.4g (%.1f dB)" % (segment, value, 10 * np.log10(max(value, 1e-30))))
    except (cmp.ModelError, al.AlignError) as error:
        raise UsageError(str(error))
    return EXIT_OK


def cmd_train(args):
    from . import checks
    try:
        import torch  # noqa: F401
    except ImportError:
        raise UsageError("training needs PyTorch: apt-get install python3-torch")
    from .lstm import LARGEST_HIDDEN, SMALLEST_HIDDEN
    if not SMALLEST_HIDDEN <= args.hidden <= LARGEST_HIDDEN:
        raise UsageError("--hidden must be %d to %d" % (SMALLEST_HIDDEN, LARGEST_HIDDEN))
    signal, layout = _load_signal(args.signal, args.layout)
    recording = _read(args.recording)
    report = checks.check(signal, layout.sample_rate, recording, layout)
    for line in report.lines():
        if not line.startswith("ok"):
            print(line, file=sys.stdout if not line.startswith("FAIL") else sys.stderr)
    if not report.ok:
        print("vantor-capture: not trained: fix the recording first", file=sys.stderr)
        return EXIT_FAILED_CHECKS
    return _train(args, signal, layout, recording.recorded_channel()[1], report.alignment)


def _train(args, signal, layout, take, alignment):
    from . import export
    from . import report as png
    from . import trainer
    data = trainer.Data(signal, take, layout, alignment)
    checkpoint = args.output + ".checkpoint.pt"
    try:
        run = trainer.Run(data, args.hidden, checkpoint, args.minutes, args.patience, fresh=args.fresh,
                          log=lambda line: print(line, flush=True))
    except ValueError as error:
        raise UsageError(str(error))
    print("training an LSTM of %d units on %.1f s of the recording (%d threads, at most %s min); checkpoints "
          "in %s" % (args.hidden, len(data.train_x) / layout.sample_rate, trainer.threads(),
                     "%g" % args.minutes, checkpoint), flush=True)
    try:
        model = run.train()
    except KeyboardInterrupt:
        print("\nstopped; saved in %s: run the same command again to go on" % checkpoint, file=sys.stderr)
        return EXIT_INTERRUPTED
    offset = trainer.trim_silence_offset(model, layout.sample_rate)
    print("output for silence: %.1f dBFS, taken out" % (20 * np.log10(max(abs(offset), 1e-12))))
    both, each = trainer.validation_esr(model, data, each=True)
    loudness = export.loudness_db(model)
    meta = export.metadata(args, loudness, both)
    export.write_json(args.output, export.nam_document(model, meta, layout.sample_rate))
    print("wrote %s: validation ESR %.4g (start %.4g, end %.4g) after %d epochs, %s trained" % (
        args.output, both, each[0], each[1], run.epoch, trainer._minutes(run.stopping.spent_seconds)))
    if loudness is None:
        print("note: the demo DI clip was not found, so the file has no loudness and plays unlevelled")
    if args.vantor_json:
        export.write_json(args.vantor_json, export.vantor_document(model, layout.sample_rate))
        print("wrote %s" % args.vantor_json)
    picture = os.path.splitext(args.output)[0] + ".png"
    preroll = data.preroll
    from .paths import import_training
    output = import_training().running.run(model, data.valid_x[0])[preroll:]
    if png.write(picture, data.valid_y[0][preroll:], output, layout.sample_rate,
                 "%s: validation pass, ESR %.4g" % (meta["name"], each[0])):
        print("wrote %s" % picture)
    else:
        print("note: no report picture (matplotlib is missing: apt-get install python3-matplotlib)")
    return EXIT_OK


def parser():
    p = argparse.ArgumentParser(prog="vantor-capture", description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="command", metavar="COMMAND")
    s = sub.add_parser("signal", help="write the capture signal (48 kHz, 24-bit mono) and its layout")
    s.add_argument("-o", "--output", default="capture-signal.wav", help="WAV to write; the layout goes beside "
                   "it as .json (default: capture-signal.wav)")
    s.add_argument("--seconds", type=float, default=lay.FULL_LENGTH_S,
                   help="total length (default %.0f; shorter signals are for quick tests)" % lay.FULL_LENGTH_S)
    s.set_defaults(run=cmd_signal)
    c = sub.add_parser("check", help="find the latency and clock drift of a recording and check it")
    c.add_argument("signal", help="the capture signal that was played")
    c.add_argument("recording", help="the recording of the device's output")
    c.add_argument("--layout", help="the signal's layout (default: beside the signal)")
    c.set_defaults(run=cmd_check)
    m = sub.add_parser("compare", help="ESR of a model file against the recording's validation passes")
    m.add_argument("model", help=".nam (WaveNet or LSTM) or Vantor .json model")
    m.add_argument("recording")
    m.add_argument("--signal", default="capture-signal.wav", help="the capture signal (default: %(default)s)")
    m.add_argument("--layout", help="the signal's layout (default: beside the signal)")
    m.add_argument("--knob", type=float, default=0.5, help="knob input of a Vantor model that has one (0-1)")
    m.set_defaults(run=cmd_compare)
    t = sub.add_parser("train", help="check a recording and train a model (an LSTM .nam) from it")
    t.add_argument("signal", help="the capture signal that was played")
    t.add_argument("recording", help="the recording of the device's output")
    t.add_argument("-o", "--output", required=True, help=".nam file to write; the checkpoint goes beside it "
                   "(<output>.checkpoint.pt) and a report picture (<output without .nam>.png)")
    t.add_argument("--layout", help="the signal's layout (default: beside the signal)")
    t.add_argument("--hidden", type=int, default=16, help="LSTM units, 8 to 40: more is closer and costs more "
                   "CPU in the plug-in (default: %(default)s)")
    t.add_argument("--minutes", type=float, default=10.0, help="training time, over all resumed runs "
                   "(default: %(default)s)")
    t.add_argument("--patience", type=int, default=12, help="stop when the validation ESR has not improved for "
                   "this many epochs (default: %(default)s; 0: never)")
    t.add_argument("--fresh", action="store_true", help="start over instead of resuming from the checkpoint")
    t.add_argument("--vantor-json", metavar="PATH", help="also write the model in Vantor's own JSON format")
    t.add_argument("--name", help="the model's name (default: the output's file name)")
    t.add_argument("--gear", help="the amp or pedal captured, e.g. \"Quillon 50 crunch channel\"")
    t.add_argument("--gear-type", default="amp", choices=["amp", "pedal", "amp_cab", "preamp"])
    t.add_argument("--author", help="who made the capture")
    t.add_argument("--input-dbu", type=float, help="the level in dBu the interface plays at 0 dBFS")
    t.add_argument("--output-dbu", type=float, help="the level in dBu that records as 0 dBFS")
    t.set_defaults(run=cmd_train)
    return p


def main(argv=None):
    p = parser()
    args = p.parse_args(argv)
    if not getattr(args, "run", None):
        p.print_help()
        return EXIT_ERROR
    try:
        return args.run(args)
    except UsageError as error:
        print("vantor-capture: %s" % error, file=sys.stderr)
        return EXIT_ERROR


if __name__ == "__main__":
    sys.exit(main())
