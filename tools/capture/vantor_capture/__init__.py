"""vantor-capture: capture your own amp or pedal for Vantor.

Subcommands (vantor_capture.cli): `signal` writes the capture signal and its
layout, `check` aligns a recording of it and says whether it is fit to train
on, `compare` measures a model file against the recording.
"""
