#!/bin/bash
# The road after the settings: the Channel ("c"), Trigger ("t") and Sampling
# ("s") dialogs set with the keyboard alone (Tab through the controls in
# template order, arrows in the lists, typed numbers, Enter for OK); "o",
# space, space: streamingdump.txt appears in the working directory with its
# structure, and the status line shows the unaggregated count; a drag across
# the plot zooms (the picture changes, the traces widen); "Reset Display
# Data" from the menu shows the start of the capture, the same picture each
# time; after File > Exit Streaming.cfg holds what the dialogs were given.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
e2e_init "${1:-}"

e2e_start
dump=$E2E_WORKDIR/streamingdump.txt

# dialog KEY TITLE TEXTS KEYS...: opens a dialog with KEY, sends KEYS to it,
# waits until its controls read TEXTS (a |-separated list of what the keys
# make of its lists and fields), takes a picture of it as it then stands,
# and accepts it with Enter.
dialog() {
    local key=$1 title=$2 window shot
    local -a texts
    IFS='|' read -r -a texts <<<"$3"
    shift 3
    e2e_key "$key"
    window=$(e2e_wait_window "^$title\$") || e2e_abort "\"$key\" did not open the $title dialog"
    e2e_focus "$window"
    xdotool key --delay 30 "$@"
    e2e_check "the $title dialog's controls read ${texts[*]}" e2e_wait_field_texts '#32770' "$title" "${texts[@]}"
    shot=$(e2e_screenshot "dialog-$key.png" "$window")
    e2e_focus "$window"
    xdotool key Return
    e2e_check "Enter closes the $title dialog" e2e_wait_no_window "^$title\$"
}

# down N: N presses of the Down arrow.
down() {
    local n
    for ((n = 0; n < $1; n++)); do echo Down; done
}

# The focus starts on OK; Tab goes on to Cancel, then the controls in
# template order. Lists start from "Off"/"DC" (defaults), so arrows count.
# Channel: range A, coupling A, range B, range C, range D, coupling B, C, D.
dialog c "Channel Setting" "1V|2V|Off|AC|DC" Tab Tab $(down 6) Tab Tab $(down 7) Tab $(down 6) Tab Tab Up
# Trigger: source, direction, threshold, delay, auto trigger, its time.
# "ChA" is the second item of the source list; typed text replaces the
# field's text, which Tab selects.
dialog t "Tigger" "ChA|Falling|300|0|2000" Tab Tab Up Up Up Up Down Tab Down Tab 3 0 0 Tab 0 Tab space Tab 2 0 0 0
# Sampling: numerator, denominator, interval, number of samples, units,
# auto stop. The units list starts without a selection; "Nano" is its
# first item.
dialog s "Sample Info" "1|1000|500|1000000|Nano" Tab Tab 1 Tab 1 0 0 0 Tab 5 0 0 Tab 1 0 0 0 0 0 0 Tab Down Up Up Up

# Channel C's triangle and channel B's square (AC coupled, so around the
# middle) show how many of their periods the plot holds.
e2e_key o space
first=
full_run() {
    local shot region left
    shot=$(e2e_screenshot live.png) || return 1
    region=$(e2e_plot_region "$shot") || return 1
    for colour in '#FF0000' '#00FF00' '#0000FF'; do
        (($(e2e_colour_count "$shot" "$region" "$colour") > 500)) || return 1
    done
    left=$(e2e_colour_columns "$shot" "$region" '#0000FF' | awk 'NR == 1 { print $1 }')
    ((${left:-999} < 5))
}
# A busy machine fetches less often: a bound well above the half second the
# plot takes.
e2e_check "the run fills the plot with red, green and blue traces" vestrel_poll 60 full_run
e2e_check "no magenta: channel D stays off" test "$(e2e_colour_count "$E2E_OUT/live.png" \
    "$(e2e_plot_region "$E2E_OUT/live.png")" '#EE00EE')" -eq 0

e2e_key space
live=$E2E_OUT/live.png
e2e_check "after the stop the status line shows the unaggregated count" e2e_wait_unaggregated_shown "$live"
stopped=$E2E_OUT/stopped.png
if e2e_have_ocr; then
    e2e_expect_eq "it reads the NoOfSample chosen in the Sampling dialog" 1000000 "$(e2e_unaggregated_count "$stopped")"
fi

# ---- the dump ----------------------------------------------------------------
e2e_check "streamingdump.txt is in the working directory" test -f "$dump"
crlf=$'\r'
# check_data_line LINE J LOW HIGH: the shape of the data line for sample j,
# and its bar: "|" in the column of the sample between the file's minimum
# and maximum, "_" towards the next sample's column.
check_data_line() {
    local line=$1 j=$2 low=$3 high=$4 graph value column bar
    if ! [[ $line =~ ^([ |_]{100}):([0-9]{8})\)\ ([-0-9]{8})\ $crlf$ ]]; then
        echo "data line $j: [$line]"
        return 1
    fi
    graph=${BASH_REMATCH[1]}
    ((10#${BASH_REMATCH[2]} == j)) || { echo "line of sample $j is numbered ${BASH_REMATCH[2]}"; return 1; }
    value=${BASH_REMATCH[3]}
    if [[ $value == -* ]]; then value=$((-10#${value:1})); else value=$((10#$value)); fi
    bar=${graph//[^|]/}
    ((${#bar} == 1)) || { echo "line $j has ${#bar} bars"; return 1; }
    column=${graph%%|*}
    column=${#column}
    local expected
    expected=$(awk -v v="$value" -v lo="$low" -v hi="$high" 'BEGIN {
        off = lo < 0 ? -lo : 0; p = hi == lo ? 0 : int((v + off) / (hi - lo) * 100.0)
        print p < 0 ? 0 : (p > 99 ? 99 : p) }')
    ((column == expected)) || { echo "line $j: sample $value has its bar in column $column, not $expected"; return 1; }
}
if [[ -f $dump ]]; then
    e2e_expect_eq "the dump has 5,000,003 lines" 5000003 "$(wc -l <"$dump")"
    mapfile -t head3 < <(head -n 3 "$dump")
    e2e_expect_eq "line 1" "hello trace file 070312_2 !!$crlf" "${head3[0]}"
    e2e_expect_eq "line 2" "big_graph:i:retreive_data close file  records read:5000000 $crlf" "${head3[1]}"
    low= high=
    if [[ ${head3[2]} =~ ^big_graph:i:Retreive_data\ lowval:(.{8}),\ highval:(.{8})\ $crlf$ ]]; then
        low=${BASH_REMATCH[1]} high=${BASH_REMATCH[2]}
        # Each right-aligned in its 8 columns.
        [[ $low =~ ^\ *-?[0-9]+$ && $high =~ ^\ *-?[0-9]+$ ]] || low= high=
        low=${low// /} high=${high// /}
    fi
    e2e_check "line 3 holds the minimum and maximum in 8 columns ($low, $high)" test -n "$high"
    e2e_check "the samples swing: minimum below maximum" test "${low:-0}" -lt "${high:-0}"
    e2e_check "the first data line" check_data_line "$(sed -n 4p "$dump")" 1 "$low" "$high"
    e2e_check "a data line in the middle" check_data_line "$(sed -n '2500003{p;q}' "$dump")" 2500000 "$low" "$high"
    e2e_check "the last data line" check_data_line "$(tail -n 2 "$dump" | head -n 1)" 4999999 "$low" "$high"
    e2e_expect_eq "the last line" "goodbye trace file 070312_2 !!$crlf" "$(tail -n 1 "$dump")"
    # Every data line is 120 characters and CR LF: the size follows from
    # the other four lines.
    others=$(( $(head -n 3 "$dump" | wc -c) + $(tail -n 1 "$dump" | wc -c) ))
    e2e_expect_eq "the file's size is that of 4,999,999 lines of 122 bytes and the other four" \
        $((others + 4999999 * 122)) "$(stat -c %s "$dump")"
    rm -f "$dump"
fi

# ---- zoom and reset ------------------------------------------------------------
read -r cx cy cw ch < <(e2e_client_area "$stopped")
plot=$(e2e_plot_region "$stopped" 32)
whole="${cw}x${ch}+$cx+$cy"
# periods SHOT: crossings of the middle by channels B and C together.
periods() {
    echo $(($(e2e_mid_crossings "$1" "$whole" '#00FF00') + $(e2e_mid_crossings "$1" "$whole" '#0000FF')))
}

# changed_from BEFORE NAME: a settled picture, saved as NAME, whose plot
# differs from BEFORE.
changed_from() {
    e2e_settled_change "$1" "$2" "$plot"
}

# A quarter of the width, from a quarter to the middle, at mid height.
zoom() {
    e2e_drag $((cx + cw / 4)) $((cy + ch / 2)) $((cx + cw / 2)) $((cy + ch / 2)) 8
}

zoom
e2e_check "a drag across the plot changes the picture" vestrel_poll 10 changed_from "$stopped" zoomed.png
zoomed=$E2E_OUT/zoomed.png
before=$(periods "$stopped")
after=$(periods "$zoomed")
echo "middle crossings of B and C: $before before the zoom, $after after it"
e2e_check "the traces widen: fewer periods across the plot" test "$after" -lt "$before" -a "$before" -ge 4

e2e_menu Streaming "Reset Display Data"
e2e_check "Reset Display Data changes the zoomed picture" vestrel_poll 10 changed_from "$zoomed" reset-1.png
zoom
e2e_check "a second zoom changes the picture again" vestrel_poll 10 changed_from "$E2E_OUT/reset-1.png" zoomed-2.png
e2e_menu Streaming "Reset Display Data"
e2e_check "the second Reset Display Data changes it back" vestrel_poll 10 changed_from "$E2E_OUT/zoomed-2.png" reset-2.png
e2e_check "both resets show the same picture" e2e_same_pixels "$E2E_OUT/reset-1.png" "$E2E_OUT/reset-2.png" "$whole"
# The stopped plot's points begin where the run's did, the reset plot's
# where the capture does: the same drag across each covers samples up to a
# point apart (truth_tests checks both against the samples). Across the same
# reset plot it covers the same ones.
zoom
e2e_check "a third zoom changes the picture again" vestrel_poll 10 changed_from "$E2E_OUT/reset-2.png" zoomed-3.png
e2e_check "both zooms of the reset plot show the same picture" \
    e2e_same_pixels "$E2E_OUT/zoomed-2.png" "$E2E_OUT/zoomed-3.png" "$whole"
reset_periods=$(periods "$E2E_OUT/reset-1.png")
e2e_check "the reset picture holds as many periods as the run's last window ($reset_periods, $before)" \
    test $((reset_periods - before)) -le 2 -a $((before - reset_periods)) -le 2

# ---- the settings the dialogs made -----------------------------------------
e2e_check "File > Exit ends the program" e2e_exit
e2e_expect_eq "exit code" 0 "$E2E_RC"
expected=$(cat <<'CFG'
[TriggerSettings]
Enabled=1
Channel=0
Direction=1
Threshold=300
Delay=0
AutoTrigger=1
AutoTriggerTime=2000
[ChannelSettings]
Enabled0=1
Range0=6
Coupling0=1
Enabled1=1
Range1=7
Coupling1=0
Enabled2=1
Range2=6
Coupling2=1
Enabled3=0
Range3=0
Coupling3=1
[SampleSettings]
Interval=500
Units=2
NoOfSample=1000000
Numerator=1
Denominator=1000
AutoStop=0
CFG
)
e2e_expect_lines "Streaming.cfg holds the dialogs' choices" "$expected" "$(e2e_cfg_lines)"

e2e_finish
