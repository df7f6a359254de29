#!/bin/bash
# The Measurements window through the real program: the simulated unit feeds
# channel A a 1 kHz sine of 400 mV around 100 mV, the run of 200,000
# samples at 1 us stops by itself; "m" opens the window, which holds the
# measures of the whole capture as the program itself shows them; two right
# clicks put two cursor lines over the plot, in their own colours, and the
# window gets their rows; Esc in the main window takes them away again.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
e2e_init "${1:-}"

sim_ini=$E2E_OUT/sine.ini
printf '[ChannelA]\r\nSource=sine\r\nFrequency=1000\r\nAmplitude=400\r\nOffset=100\r\nNoise=0\r\n' >"$sim_ini"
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

e2e_start
idle=$(e2e_screenshot idle.png)
e2e_key o space
e2e_check "the run stops by itself" e2e_wait_unaggregated_shown "$idle"

e2e_key m
has_window() {
    [[ -n $(e2e_wait_window '^Measurements$') ]]
}
e2e_check "m opens the Measurements window" has_window
measured() {
    [[ $(e2e_measure_row Freq) == Hz* ]]
}
e2e_check "it measures the capture" vestrel_poll 10 measured
e2e_expect_eq "the frequency of the sine" "Hz 1000.00000" "$(e2e_measure_row Freq)"
e2e_expect_eq "its lowest sample" "V -0.30000" "$(e2e_measure_row Min)"
e2e_expect_eq "its duty" "% 50.000" "$(e2e_measure_row Duty)"
window=$(e2e_find_window '^Measurements$')
e2e_screenshot measurements.png "$window" >/dev/null

# Two right clicks on the plot, a fifth and a half of the width apart; the
# second once the first cursor is drawn.
shot=$(e2e_screenshot before-cursors.png)
read -r left top width height < <(e2e_client_area "$shot")
plot=$(e2e_plot_region "$shot" 32)
right_click() {
    xdotool mousemove --window "$E2E_WIN" "$1" "$((top + height / 2))" click 3
}
# cursor_line COLOUR: how many columns of the last picture hold a line of
# that colour over nine tenths of the plot's height. A cursor is one.
cursor_line() {
    e2e_colour_columns "$shot" "$plot" "$1" | awk -v h="${plot#*x}" '
        { split(h, g, "+"); if ($4 >= g[1] * 0.9) n++ } END { print n + 0 }'
}
# cursors_drawn COLOUR...: a picture in which each colour forms exactly one
# full-height line (the main window may repaint after the table shows them).
cursors_drawn() {
    local colour
    shot=$(e2e_screenshot cursors.png) || return 1
    for colour in "$@"; do
        (($(cursor_line "$colour") == 1)) || return 1
    done
}
right_click $((left + width / 5))
e2e_check "the first right click draws cursor 1" vestrel_poll 10 cursors_drawn '#FF8C00'
right_click $((left + width / 2))
has_cursor_rows() {
    [[ -n $(e2e_measure_row dt) ]]
}
e2e_check "the window shows the cursors" vestrel_poll 10 has_cursor_rows
e2e_check "the plot shows both cursors" vestrel_poll 10 cursors_drawn '#FF8C00' '#009696'
e2e_expect_eq "cursor 1 is one orange line" 1 "$(cursor_line '#FF8C00')"
e2e_expect_eq "cursor 2 is one teal line" 1 "$(cursor_line '#009696')"
dt=$(e2e_measure_row dt)
e2e_expect_eq "dt is the time between them, in whole samples" 1 \
    "$(awk -v d="${dt#s }" 'BEGIN { print (d > 0.05 && d < 0.07 && d * 1e6 == int(d * 1e6)) }')"

e2e_key Escape
no_cursors() {
    shot=$(e2e_screenshot cleared.png) && [[ $(e2e_colour_count "$shot" "$plot" '#FF8C00') == 0 ]]
}
e2e_check "Esc in the main window clears the cursors" vestrel_poll 10 no_cursors
e2e_expect_eq "the window has no cursor rows" "" "$(e2e_measure_row dt)"

e2e_check "the system close ends the program" e2e_close
e2e_expect_eq "exit code" 0 "$E2E_RC"
e2e_finish
