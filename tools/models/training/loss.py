"""Error-to-signal ratio and its pre-emphasised form.

The plain ESR is what a capture is judged on; a first-order pre-emphasis
(1 - 0.95 z^-1) weighs the upper mids and highs, where the ear hears a
model's error but where the plain ESR (dominated by the low end, which holds
most of a guitar's energy) hardly looks.
"""
import torch

PRE_EMPHASIS = 0.95
ENERGY_FLOOR = 1e-10


def pre_emphasised(x, previous):
    """x: (B, T); previous: (B, 1), the sample before x (the chunk before's
    last), so a signal cut into chunks is filtered as one."""
    joined = torch.cat((previous, x), 1)
    return joined[:, 1:] - PRE_EMPHASIS * joined[:, :-1]


def esr(target, output):
    """Energy of the difference over the target's, over the whole batch."""
    return torch.sum((target - output) ** 2) / (torch.sum(target ** 2) + ENERGY_FLOOR)


class ChunkLoss:
    """weight_pre * ESR(pre-emphasised) + weight_plain * ESR, chunk by chunk,
    the filter state carried from one chunk to the next."""

    def __init__(self, weight_pre=1.0, weight_plain=0.0):
        self.weight_pre = weight_pre
        self.weight_plain = weight_plain
        self.previous_output = None
        self.previous_target = None

    def start(self, target_before):
        """target_before: (B, 1), the target's sample before the first chunk.
        The output starts from the same value, so the first sample is not
        charged for a warm-up the loss did not see."""
        self.previous_output = target_before
        self.previous_target = target_before

    def __call__(self, output, target):
        value = self.weight_plain * esr(target, output) if self.weight_plain else 0.0
        if self.weight_pre:
            value = value + self.weight_pre * esr(pre_emphasised(target, self.previous_target),
                                                  pre_emphasised(output, self.previous_output))
        self.previous_output = output[:, -1:].detach()
        self.previous_target = target[:, -1:]
        return value
