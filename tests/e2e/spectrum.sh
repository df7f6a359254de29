#!/bin/bash
# The Spectrum window through the real program: the simulated unit feeds
# channel A a 1 kHz sine of 400 mV, the run of 200,000 samples at 1 us
# stops by itself; "f" opens the window, whose table gives the sine's
# frequency and RMS level and whose plot draws channel A in its colour;
# Esc closes it.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
e2e_init "${1:-}"

sim_ini=$E2E_OUT/sine.ini
printf '[ChannelA]\r\nSource=sine\r\nFrequency=1000\r\nAmplitude=400\r\nOffset=0\r\nNoise=0\r\n' >"$sim_ini"
export QELVIX_SIM_CONFIG=$sim_ini

e2e_cfg_write <<'CFG'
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
Enabled1=0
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
NoOfSample=200000
Numerator=1
Denominator=200
AutoStop=1
CFG

# spectrum_row LABEL: the cells after LABEL in the window's table.
spectrum_row() {
    e2e_window_text '#32770' Spectrum | awk -v row="$1" '
        index($0, row "  ") == 1 { sub(row " +", ""); $1 = $1; print; exit }'
}

e2e_start
idle=$(e2e_screenshot idle.png)
e2e_key o space
e2e_check "the run stops by itself" e2e_wait_unaggregated_shown "$idle"

e2e_key f
has_window() {
    [[ -n $(e2e_wait_window '^Spectrum$') ]]
}
e2e_check "f opens the Spectrum window" has_window
estimated() {
    [[ $(spectrum_row 'Peak frequency') == Hz\ * ]]
}
e2e_check "it estimates the capture's spectrum" vestrel_poll 20 estimated
# 65,536-sample segments at 1 us: bins of 15.26 Hz, the peak within a tenth.
peak=$(spectrum_row 'Peak frequency')
e2e_expect_eq "the sine's frequency, within a tenth of a bin ($peak)" 1 \
    "$(awk -v f="${peak#Hz }" 'BEGIN { print (f > 998.48 && f < 1001.52) }')"
level=$(spectrum_row 'Peak level')
e2e_expect_eq "its RMS level, 0.4 / sqrt(2) V ($level)" 1 \
    "$(awk -v l="${level#dBV }" 'BEGIN { print (l > -11.08 && l < -10.88) }')"
window=$(e2e_find_window '^Spectrum$')
shot=$(e2e_screenshot spectrum.png "$window")
# Channel A's trace in its own colour.
e2e_check "the plot draws channel A's trace" \
    test "$(e2e_colour_count "$shot" "$(identify -format '%wx%h+0+0' "$shot")" '#FF0000')" -gt 100

# Esc in the Spectrum window itself (e2e_key would give it to the main window).
xdotool windowfocus --sync "$window"
xdotool key --delay 30 Escape
gone() {
    [[ -z $(e2e_find_window '^Spectrum$') ]]
}
e2e_check "Esc closes the window" vestrel_poll 10 gone

e2e_check "the system close ends the program" e2e_close
e2e_expect_eq "exit code" 0 "$E2E_RC"
e2e_finish
