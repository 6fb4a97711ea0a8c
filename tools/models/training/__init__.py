"""What every recurrent network of Vantor is trained with: the loss, the
truncated back-propagation through time over chunks of a segment, running a
network on long audio, checkpoints and when to stop.

  loss        ESR, pre-emphasised ESR (continuous across chunks)
  tbptt       one update pass over a batch of segments, chunk by chunk
  running     a network on long inputs from zero state, in chunks, no gradient
  checkpoint  atomic save and resume of a training run
  stopping    wall-clock budget and patience on the validation ESR
"""
