"""When a run stops: its wall-clock budget is spent, or the validation ESR
has not improved on its best for `patience` validations."""
import copy
import time


class Stopping:
    def __init__(self, minutes, patience, spent_seconds=0.0, best=float("inf"), stale=0):
        self.budget_seconds = minutes * 60.0
        self.patience = patience
        self.spent_before = spent_seconds
        self.started = time.monotonic()
        self.best = best
        self.stale = stale
        self.best_state = None

    @property
    def spent_seconds(self):
        return self.spent_before + time.monotonic() - self.started

    @property
    def left_seconds(self):
        return max(0.0, self.budget_seconds - self.spent_seconds)

    def record(self, value, model):
        """Notes a validation; True when it is the best so far (its weights are kept)."""
        if value < self.best:
            self.best = value
            self.stale = 0
            self.best_state = copy.deepcopy(model.state_dict())
            return True
        self.stale += 1
        return False

    def reason(self):
        """Why the run stops now, or None."""
        if self.left_seconds <= 0.0:
            return "the time budget is spent"
        if self.patience and self.stale >= self.patience:
            return "the validation ESR has not improved for %d epochs" % self.stale
        return None
