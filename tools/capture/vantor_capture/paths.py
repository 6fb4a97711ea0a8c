"""Where the shared tools this package imports live.

In the source tree the package sits in tools/capture/ beside tools/synth_di.py
and tools/user_models/; an install keeps that shape under share/vantor/tools/.
"""
import os
import sys

TOOLS_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def import_tools():
    """Puts the synthetic DI engine and the model forward passes on the path."""
    for folder in (TOOLS_DIR, os.path.join(TOOLS_DIR, "user_models")):
        if folder not in sys.path:
            sys.path.insert(0, folder)


def import_training():
    """The training loop shared with the built-in networks (tools/models/training)."""
    folder = os.path.join(TOOLS_DIR, "models")
    if folder not in sys.path:
        sys.path.insert(0, folder)
    import training
    import training.checkpoint  # noqa: F401
    import training.loss  # noqa: F401
    import training.running  # noqa: F401
    import training.stopping  # noqa: F401
    import training.tbptt  # noqa: F401
    return training
