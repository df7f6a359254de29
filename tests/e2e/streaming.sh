#!/bin/bash
# A run with the simulated unit, set up by a prepared Streaming.cfg: channels
# A and C on the 1 V range, the trigger on A rising through 450 mV, 10 us
# per sample (a plot 10 s wide, so the trigger mark stays in sight). "o" and
# space start it; the window shows the red and the blue trace, the trigger
# diamond at the threshold's height where the trace begins (channel A swings
# through 450 mV at once), and a sample count that grows. Space stops it:
# the dump appears, the status line shows the unaggregated count and the
# count stands still. The system close then ends the program cleanly and the
# settings are written back.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
e2e_init "${1:-}"

settings=$(cat <<'CFG'
[TriggerSettings]
Enabled=1
Channel=0
Direction=0
Threshold=450
Delay=0
AutoTrigger=0
AutoTriggerTime=1000
[ChannelSettings]
Enabled0=1
Range0=6
Coupling0=1
Enabled1=0
Range1=0
Coupling1=1
Enabled2=1
Range2=6
Coupling2=1
Enabled3=0
Range3=0
Coupling3=1
[SampleSettings]
Interval=10
Units=3
NoOfSample=1000000
Numerator=1
Denominator=1000
AutoStop=0
CFG
)
e2e_cfg_write <<<"$settings"
threshold_mv=450 range_mv=1000

e2e_start
dump=$E2E_WORKDIR/streamingdump.txt

idle=$(e2e_screenshot idle.png)
if e2e_have_ocr; then
    # The first paint may come a moment after the window shows.
    idle_count() {
        idle=$(e2e_screenshot idle.png) || return 1
        IDLE_COUNT=$(e2e_samples_taken "$idle")
    }
    IDLE_COUNT=
    vestrel_poll 10 idle_count
    e2e_expect_eq "the status line reads a count of 0 before the run" 0 "$IDLE_COUNT"
else
    echo "note: tesseract is not installed; the counts are compared as pictures only"
fi

e2e_key o space

# A picture with both traces and the trigger mark.
n=0
live_with_traces() {
    local shot region
    n=$((n + 1))
    shot=$(e2e_screenshot "live-$n.png") || return 1
    region=$(e2e_plot_region "$shot" 32) || return 1
    (($(e2e_colour_count "$shot" "$region" '#FF0000') > 0 &&
      $(e2e_colour_count "$shot" "$region" '#0000FF') > 0 &&
      $(e2e_colour_count "$shot" "$region" '#CCBBAA') > 0)) || return 1
    first=$shot
}
first=
e2e_check "the run shows red and blue traces and the trigger mark" vestrel_poll 20 live_with_traces
[[ -n $first ]] || e2e_abort "no traces: the run did not start"
counter=$(e2e_status_region "$first" 0 -4)

# A few seconds on: the traces have grown leftwards over a fifth of the
# plot (200 points of 10 ms) and the count reads differently.
read -r cx cy cw ch < <(e2e_client_area "$first")
plot="${cw}x${ch}+$cx+$cy"
count_moved() {
    local shot left
    n=$((n + 1))
    shot=$(e2e_screenshot "live-$n.png") || return 1
    left=$(e2e_colour_columns "$shot" "$plot" '#FF0000' | awk 'NR == 1 { print $1 }')
    ((${left:-$cw} < cw * 4 / 5)) || return 1
    e2e_same_pixels "$first" "$shot" "$counter" && return 1
    live=$shot
}
live=
e2e_check "the traces grow and the sample count changes while the run goes on" vestrel_poll 15 count_moved
[[ -n $live ]] || live=$first
cp "$live" "$E2E_OUT/live.png"

red=$(e2e_colour_count "$live" "$plot" '#FF0000')
blue=$(e2e_colour_count "$live" "$plot" '#0000FF')
e2e_check "channel A's trace is drawn in red ($red pixels)" test "$red" -gt 2000
e2e_check "channel C's trace is drawn in blue ($blue pixels)" test "$blue" -gt 2000
e2e_expect_eq "no green or magenta: channels B and D are off" "0 0" \
    "$(e2e_colour_count "$live" "$plot" '#00FF00') $(e2e_colour_count "$live" "$plot" '#EE00EE')"

# Where the diamond stands, in client coordinates: the middle of its outline,
# in the first picture, which holds it (on a busy machine the later one may
# come after it has scrolled out).
read -r dx dy < <(e2e_colour_columns "$first" "$plot" '#CCBBAA' |
    awk '{ x += $1; y += ($2 + $3) / 2; k++ } END { if (k) printf "%d %d\n", x / k, y / k }')
trace_left=$(e2e_colour_columns "$first" "$plot" '#FF0000' | awk 'NR == 1 { print $1 }')
expected_y=$(awk -v h="$ch" -v t="$threshold_mv" -v r="$range_mv" \
    'BEGIN { printf "%d\n", int(h / 2) - h / 65534 * int(t * 32767 / r) }')
echo "diamond at $dx,$dy; trace begins at x $trace_left; threshold height $expected_y"
e2e_check "the diamond stands at the threshold's height" \
    test "${dy:-0}" -ge $((expected_y - 2)) -a "${dy:-0}" -le $((expected_y + 2))
e2e_check "the diamond stands where the trace begins" \
    test "${dx:-0}" -ge $((${trace_left:-0} - 1)) -a "${dx:-0}" -le $((${trace_left:-0} + 6))

if e2e_have_ocr; then
    before=$(e2e_samples_taken "$first")
    after=$(e2e_samples_taken "$live")
    echo "samples taken: $before, then $after"
    e2e_check "the count read from the window is above 0 and grows" \
        test "${before:-0}" -gt 0 -a "${after:-0}" -gt "${before:-0}"
fi

# Space stops the run; the dump is written before the window repaints.
e2e_key space
e2e_check "after space the status line shows the unaggregated count" e2e_wait_unaggregated_shown "$live"
stopped=$E2E_OUT/stopped.png
e2e_check "streamingdump.txt is in the working directory" test -f "$dump"
if [[ -f $dump ]]; then
    e2e_expect_eq "the dump has 5,000,003 lines" 5000003 "$(wc -l <"$dump")"
    rm -f "$dump"
fi
if e2e_have_ocr; then
    # The run's samples from the trigger on: the count shown counts points
    # of 1000 samples each, up to the stop; the unit keeps at most "No. of
    # Samples" of them (a busy machine may stop the run after more).
    taken=$(e2e_samples_taken "$stopped")
    received=$(e2e_unaggregated_count "$stopped")
    echo "after the stop: samples taken $taken, unaggregated samples $received"
    least=$((${taken:-0} * 1000 - 1000)) most=$((${taken:-0} * 1000 + 100000))
    ((least > 1000000)) && least=1000000
    ((most > 1000000)) && most=1000000
    e2e_check "the unaggregated count matches the points shown (1000 samples each, at most 1000000)" \
        test "${received:-0}" -ge "$least" -a "${received:-0}" -le "$most" -a "${taken:-0}" -gt 0
fi
# Stopped means the count no longer moves: a second's worth of pictures all
# show the same one.
count_moves_after_stop() {
    local shot
    shot=$(e2e_screenshot after-stop.png) || return 1
    ! e2e_same_pixels "$stopped" "$shot" "$counter"
}
count_stands_still() {
    ! vestrel_poll 1 count_moves_after_stop
}
e2e_check "the count stands still after the stop" count_stands_still

e2e_check "the system close ends the program" e2e_close
e2e_expect_eq "exit code" 0 "$E2E_RC"
e2e_expect_lines "Streaming.cfg is written back unchanged" "$settings" "$(e2e_cfg_lines)"

e2e_finish
