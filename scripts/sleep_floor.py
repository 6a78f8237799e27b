#!/usr/bin/env python3
"""The machine's own floor for the show's timing: a program that does nothing but sleep to
the show's 70 Hz schedule, for as many frames as the show has, says how often and by how
much it woke late. Measures only; nothing passes or fails.

Usage: sleep_floor.py
"""
import time

FRAMES, PERIOD = 5139, 1 / 70
LATE_MS = 2


def main():
    due, late, worst = time.monotonic(), 0, 0.0
    for _ in range(FRAMES):
        due += PERIOD
        time.sleep(max(0.0, due - time.monotonic()))
        over = (time.monotonic() - due) * 1000
        late += over > LATE_MS
        worst = max(worst, over)
    print(f"  woke late (> {LATE_MS} ms)    {late} of {FRAMES} times, worst by {worst:.2f} ms")


if __name__ == "__main__":
    main()
