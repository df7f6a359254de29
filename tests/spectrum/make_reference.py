#!/usr/bin/python3
"""scipy's Welch estimate of an exported capture: the reference the
spectrum's tests hold Vestrel's estimate to.

    make_reference.py CAPTURE_CSV REFERENCE_CSV

Reads the export (Time (s),A (V),...), and for each window and two segment
sizes writes window,segment,channel,bin,dBV for every bin above -100 dBV:
one-sided, no detrending, half overlap, "spectrum" scaling (V RMS squared).
Needs Debian's python3-scipy."""
import csv
import sys

import numpy as np
from scipy import signal

WINDOWS = [("hann", "hann"), ("flattop", "flattop"),
           ("blackmanharris", "blackmanharris"), ("rect", "boxcar")]
SEGMENTS = [1024, 256]
FLOOR_DBV = -100.0


def main(capture, reference):
    with open(capture, newline="") as f:
        rows = list(csv.reader(f))
    header, body = rows[0], rows[1:]
    times = np.array([float(r[0]) for r in body])
    rate = 1.0 / (times[1] - times[0])
    with open(reference, "w", newline="") as out:
        out.write("window,segment,channel,bin,dBV\r\n")
        for name, scipy_name in WINDOWS:
            for segment in SEGMENTS:
                for column in range(1, len(header)):
                    channel = header[column][0]
                    x = np.array([float(r[column]) for r in body], dtype=np.float64)
                    _, p = signal.welch(x, fs=rate, window=scipy_name, nperseg=segment,
                                        noverlap=segment // 2, detrend=False,
                                        return_onesided=True, scaling="spectrum",
                                        average="mean")
                    for k, v in enumerate(p):
                        if v > 0 and 10 * np.log10(v) > FLOOR_DBV:
                            out.write("%s,%d,%s,%d,%.6f\r\n"
                                      % (name, segment, channel, k, 10 * np.log10(v)))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
