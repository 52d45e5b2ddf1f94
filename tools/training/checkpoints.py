"""Checkpoints shared by the training tools: the model, its optimiser and schedule, the random
generator and the step, written atomically (a stopped run never leaves half a file) and resumed."""
import os

import torch


class Checkpoint:
    def __init__(self, path, key, model, optimiser, scheduler, rng):
        self.path, self.key = path, key
        self.model, self.optimiser, self.scheduler, self.rng = model, optimiser, scheduler, rng

    def save(self, step):
        tmp = self.path.with_suffix(".tmp")
        torch.save({self.key: self.model.state_dict(), "optimiser": self.optimiser.state_dict(),
                    "scheduler": self.scheduler.state_dict(), "rng": self.rng.bit_generator.state,
                    "step": step}, tmp)
        os.replace(tmp, self.path)

    def resume(self):
        """The step to go on from, or None when there is no checkpoint yet."""
        if not self.path.exists():
            return None
        state = torch.load(self.path)
        self.model.load_state_dict(state[self.key])
        self.optimiser.load_state_dict(state["optimiser"])
        self.scheduler.load_state_dict(state["scheduler"])
        self.rng.bit_generator.state = state["rng"]
        print(f"resuming at step {state['step']}", flush=True)
        return state["step"]
