#!/bin/bash
# Makes the spectrum's reference fixture in tests/spectrum/reference/: a
# capture of the simulated unit (A: a 12.3 kHz sine with a little noise,
# B: a 5 kHz square wave above 0 V), 4096 samples at 1 us on the 1 V range,
# exported by vestrel.exe; then scipy's Welch estimate of it.
#     tests/spectrum/make_reference.sh [BUILD_BIN_DIR]
# Needs a built tree, Wine and Debian's python3-scipy.
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/setup.sh"
bin=$(cd "${1:-$VESTREL_BUILD/bin}" && pwd)
out=$here/reference

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vestrel-reference.XXXXXX")
trap 'vestrel_session_stop; rm -rf "$tmp"' EXIT
vestrel_session_start "$tmp"

cat >"$tmp/signals.ini" <<'INI'
[ChannelA]
Source=sine
Frequency=12300
Amplitude=500
Offset=0
Noise=1
[ChannelB]
Source=square
Frequency=5000
Amplitude=300
Offset=100
Ring=0
INI
cat >"$tmp/rig.cfg" <<'CFG'
[TriggerSettings]
Enabled=0
Channel=0
Direction=0
Threshold=0
Delay=0
AutoTrigger=0
AutoTriggerTime=1000
[ChannelSettings]
Enabled0=1
Range0=6
Coupling0=1
Enabled1=1
Range1=6
Coupling1=1
Enabled2=0
Range2=6
Coupling2=1
Enabled3=0
Range3=6
Coupling3=1
[SampleSettings]
Interval=1
Units=3
NoOfSample=4096
Numerator=1
Denominator=1000
AutoStop=1
CFG
mkdir -p "$out"
(cd "$tmp" && QELVIX_SIM_CONFIG=$(winepath -w "$tmp/signals.ini") \
    wine "$bin/vestrel.exe" --capture 5 --settings rig.cfg --export capture.csv)
cp "$tmp/capture.csv" "$out/capture.csv"
/usr/bin/python3 "$here/make_reference.py" "$out/capture.csv" "$out/welch.csv"
echo "wrote $out/capture.csv and $out/welch.csv"
