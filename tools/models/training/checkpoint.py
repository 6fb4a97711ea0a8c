"""A training run's checkpoint: written whole or not at all, so a run cut
off at any moment (Ctrl-C, a crash, the machine going down) resumes from
the last complete one."""
import os

import torch


def save(path, state):
    temporary = path + ".tmp"
    torch.save(state, temporary)
    os.replace(temporary, path)


def load(path):
    """The saved state, or None when there is none."""
    if not os.path.exists(path):
        return None
    return torch.load(path)
