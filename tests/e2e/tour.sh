#!/bin/bash
# The tour (scripts/tour.sh), what ./run shows without a display, passes on
# this display and prefix; what it leaves is then checked on its own: a
# nonzero sample count read from the window after streaming, a dump of
# 5,000,003 lines in the working directory, a zoom that changes the plot, a
# reset that shows the same picture each time it is chosen, and a
# Streaming.cfg that holds the dialogs' choices.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
e2e_init "${1:-}"

work=$E2E_OUT/work
mkdir -p "$work"
tour=$work/vestrel-tour
(cd "$work" && VESTREL_TEST_DISPLAY=$DISPLAY VESTREL_TEST_PREFIX=$WINEPREFIX \
    bash "$VESTREL_ROOT/scripts/tour.sh" "$E2E_BIN") >"$E2E_OUT/tour.out" 2>&1
rc=$?
cat "$E2E_OUT/tour.out"
e2e_expect_eq "the tour ends with exit code 0" 0 "$rc"
e2e_expect_eq "it gives one line for each of its 18 steps" 18 "$(grep -cE '^ ?[0-9]+  ' "$E2E_OUT/tour.out")"
e2e_check "it names the dump's path at the end" grep -qF "dump: $work/streamingdump.txt" "$E2E_OUT/tour.out"

streamed=$(grep -E '^ 7  ' "$E2E_OUT/tour.out" | grep -oE 'Samples Taken: [0-9]{10}' | grep -oE '[0-9]+$')
e2e_check "after streaming it reports a sample count above 0 (${streamed:-none})" test "$((10#${streamed:-0}))" -gt 0
if e2e_have_ocr; then
    read_again=$(e2e_samples_taken "$tour/07-streamed.png")
    e2e_expect_eq "the picture of that step shows the same count" "$((10#${streamed:-0}))" "${read_again:-unreadable}"
fi

dump=$work/streamingdump.txt
e2e_check "streamingdump.txt is in the working directory" test -f "$dump"
if [[ -f $dump ]]; then
    e2e_expect_eq "the dump has 5,000,003 lines" 5000003 "$(wc -l <"$dump")"
    rm -f "$dump"
fi

for name in 01-window 06-streaming 07-streamed 08-stopped 09-zoomed 10-reset 11-zoomed-again 12-reset-again \
            13-measurements 14-cursors 14-cursors-measurements 15-export 17-scale; do
    e2e_check "picture $name.png" test -s "$tour/$name.png"
done
if [[ -s $tour/08-stopped.png && -s $tour/12-reset-again.png ]]; then
    read -r cx cy cw ch < <(e2e_client_area "$tour/08-stopped.png")
    plot="${cw}x$((ch - 32))+$cx+$((cy + 32))"
    different() {
        ! e2e_same_pixels "$@"
    }
    e2e_check "the zoom changes the plot's pixels" different "$tour/08-stopped.png" "$tour/09-zoomed.png" "$plot"
    e2e_check "the reset changes the zoomed plot" different "$tour/09-zoomed.png" "$tour/10-reset.png" "$plot"
    e2e_check "the two resets show the same picture" e2e_same_pixels "$tour/10-reset.png" "$tour/12-reset-again.png" "$plot"
fi

expected=$(cat <<'CFG'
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
Enabled1=1
Range1=6
Coupling1=1
Enabled2=1
Range2=6
Coupling2=1
Enabled3=1
Range3=6
Coupling3=1
[SampleSettings]
Interval=2
Units=3
NoOfSample=1000000
Numerator=1
Denominator=1000
AutoStop=0
CFG
)
e2e_expect_lines "the Streaming.cfg Vestrel saved holds the dialogs' choices" "$expected" \
    "$( [[ -f $tour/Streaming.cfg ]] && tr -d '\r' <"$tour/Streaming.cfg" | sed '/^[[:space:]]*$/d')"
e2e_check "the tour leaves no Streaming.cfg of its own in the prefix" test ! -e "$E2E_CFG"
no_vestrel_window() {
    [[ -z $(xdotool search --onlyvisible --name '^Vestrel$' 2>/dev/null) ]]
}
e2e_check "and no Vestrel window" no_vestrel_window

e2e_finish
