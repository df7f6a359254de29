#!/bin/bash
# The plot's scale through the real program: channel A on the 200 mV range
# with a sine of 300 mV, channel B on 1 V with its default square wave; the
# run of 200,000 samples at 1 us stops by itself. "g"
# shows the scale: a reader of the picture finds the time per division, the
# legend with A's range, and OVER beside A alone. "g" again gives the very
# picture without the scale; the choice kept at exit is the one the next
# start shows.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
e2e_init "${1:-}"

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
Range0=4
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
NoOfSample=200000
Numerator=1
Denominator=200
AutoStop=1
CFG

# A sine of 300 mV on A's 200 mV range: past it at each peak, and back
# inside between them, where the status line still reads.
sim_ini=$E2E_OUT/sine.ini
printf '[ChannelA]\r\nSource=sine\r\nFrequency=10\r\nAmplitude=300\r\nOffset=0\r\nNoise=0\r\n' >"$sim_ini"
export QELVIX_SIM_CONFIG=$sim_ini

# strip_text FILE HEIGHT: the text tesseract reads in the lowest HEIGHT rows
# of the client area (found in the idle picture, whose frame no trace
# covers), every coloured pixel made black, enlarged four times, without
# spaces: OCR reads "A 200 mV" as "A200 mV" as often as not, and "mV" now
# and then as "mvV".
strip_text() {
    convert "$1" -crop "$((width - 2))x$2+$((left + 1))+$((top + height - $2 - 2))" +repage \
        -alpha off -fill black +opaque white -colorspace Gray -scale 400% png:- 2>/dev/null |
        tesseract stdin stdout --psm 6 2>/dev/null | tr -d ' \f'
}

e2e_start
idle=$(e2e_screenshot idle.png)
read -r left top width height < <(e2e_client_area "$idle")
plot=$(e2e_plot_region "$idle")
e2e_key o space
e2e_check "the run stops by itself" e2e_wait_unaggregated_shown "$idle"
off=$(e2e_screenshot scale-off.png)

e2e_key g
e2e_check "g changes the plot" vestrel_poll 10 e2e_settled_change "$off" scale-on.png "$plot"
on=$E2E_OUT/scale-on.png
bottom=$(strip_text "$on" 42)
printf '%s\n' "$bottom" >"$E2E_OUT/scale-bottom.txt"
has() {
    grep -q -- "$1" <<<"$bottom"
}
e2e_check "the time per division: 200 samples of 1 us a point, 100 points" has '20ms.div'
e2e_check "A's legend with its range and coupling, tagged OVER" has 'A200m[vV]*DCOVER'
e2e_check "B's legend" has 'B1[vV]*DC'
over_once() {
    (($(grep -o OVER <<<"$bottom" | wc -l) == 1))
}
e2e_check "B, inside its range, is not tagged" over_once
# (Those at 60, 80, 160 and 180 ms stand among the ticks under A's troughs,
# which OCR takes for letters.)
e2e_check "the grid lines' times, 20 ms apart from the capture's first sample" \
    has '20ms.*40ms.*100ms.*120ms.*140ms'
# red_at_edges FILE: red pixels in the top and bottom 7 rows of the plot.
red_at_edges() {
    echo $(($(e2e_colour_count "$1" "${width}x7+$left+$top" '#FF0000')
            + $(e2e_colour_count "$1" "${width}x7+$left+$((top + height - 7))" '#FF0000')))
}
e2e_check "red ticks at the edges where A reached full scale" \
    test "$(red_at_edges "$on")" -gt "$(red_at_edges "$off")"

e2e_key g
hidden() {
    local shot
    shot=$(e2e_screenshot scale-off-again.png) && e2e_same_pixels "$off" "$shot" "$plot"
}
e2e_check "g again gives the picture without the scale, pixel for pixel" vestrel_poll 10 hidden

e2e_key g
e2e_check "g once more shows it" vestrel_poll 10 e2e_settled_change "$off" scale-on-again.png "$plot"
e2e_check "the system close ends the program" e2e_close
e2e_expect_eq "the choice is kept" 1 "$(e2e_cfg_value Vestrel Scale)"

# The next start shows the scale at once: the legend and the division of
# the settings, without a run.
e2e_start
shown() {
    local shot
    shot=$(e2e_screenshot restarted.png) || return 1
    grep -q 'A200m[vV]*DC' <<<"$(strip_text "$shot" 42)" &&
        grep -q '20ms.div' <<<"$(strip_text "$shot" 42)"
}
e2e_check "after a restart the scale is on" vestrel_poll 10 shown
e2e_key g
e2e_check "the system close ends the program" e2e_close
e2e_expect_eq "turned off, it is kept off" 0 "$(e2e_cfg_value Vestrel Scale)"
e2e_finish
