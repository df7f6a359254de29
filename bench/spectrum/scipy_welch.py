#!/usr/bin/python3
"""scipy's side of the spectrum benchmark: Welch's estimate of the same
samples with the same parameters (segments of 65,536, half overlap, Hann,
no detrending, "spectrum" scaling, one-sided), timed the same way.

    scipy_welch.py SAMPLES_FILE SAMPLES [ROUNDS]

SAMPLES_FILE holds four channels one after another as 16-bit counts
(spectrum_bench writes it); they are turned into volts (float64) before the
clock starts, so scipy is timed on the estimate alone."""
import statistics
import sys
import time

import numpy as np
from scipy import signal


def main(path, samples, rounds):
    counts = np.fromfile(path, dtype="<i2").reshape(4, samples)
    volts = counts.astype(np.float64) / 32767.0
    times, cpu = [], []
    for _ in range(rounds):
        start = time.perf_counter()
        start_cpu = time.process_time()
        _, p = signal.welch(volts, fs=1e6, window="hann", nperseg=65536, noverlap=32768,
                            detrend=False, return_onesided=True, scaling="spectrum",
                            average="mean", axis=-1)
        times.append(time.perf_counter() - start)
        cpu.append(time.process_time() - start_cpu)
    print("scipy.signal.welch   best %7.3f s, median %7.3f s (same samples, 4 channels, "
          "processor time %.3f s, best; scipy %s, numpy %s)"
          % (min(times), statistics.median(times), min(cpu),
             __import__("scipy").__version__, np.__version__))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]) if len(sys.argv) > 3 else 5)
