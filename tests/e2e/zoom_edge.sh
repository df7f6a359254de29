#!/bin/bash
# A drag across the stopped plot zooms onto what it covers. Channel A gets a
# clean 2 Hz square wave (qelvix-sim.ini), the run keeps 5,000,000 samples
# at 1000 samples per point, so the plot shows only the newest sixth of the
# capture. A drag from just before an edge to just after it must show that
# edge in the middle of the zoomed plot.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
e2e_init "${1:-}"

cat >"$E2E_OUT/qelvix-sim.ini" <<'INI'
[ChannelA]
Source=square
Frequency=2
Amplitude=800
Offset=0
Ring=0
INI
export QELVIX_SIM_CONFIG=$E2E_OUT/qelvix-sim.ini

e2e_cfg_write <<'CFG'
[TriggerSettings]
Enabled=0
[ChannelSettings]
Enabled0=1
Range0=7
Coupling0=1
[SampleSettings]
Interval=600
Units=2
NoOfSample=5000000
Numerator=1
Denominator=1000
AutoStop=0
CFG

e2e_start
e2e_key o space

# The capture is full once 5,000 points of 1000 samples have come.
capture_full() {
    local shot taken
    shot=$(e2e_screenshot live.png) || return 1
    taken=$(e2e_samples_taken "$shot") || return 1
    ((taken >= 5200))
}
if e2e_have_ocr; then
    e2e_check "the run takes more than NoOfSample samples" vestrel_poll 30 capture_full
else
    e2e_abort "tesseract is needed to read the sample count"
fi
e2e_key space
e2e_check "the stop shows the unaggregated count" e2e_wait_unaggregated_shown "$E2E_OUT/live.png"
stopped=$E2E_OUT/stopped.png
rm -f "$E2E_OUT/work/streamingdump.txt"

read -r cx cy cw ch < <(e2e_client_area "$stopped")
region="${cw}x$((ch - 32))+$cx+$((cy + 32))"
# edges FILE: the x (client) of each red column that spans over a quarter of the
# plot's height: the vertical strokes of the square wave's edges.
edges() {
    e2e_colour_columns "$1" "$region" '#FF0000' | awk -v h=$((ch - 32)) '$3 - $2 > h / 4 { print $1 }'
}
mapfile -t before < <(edges "$stopped")
echo "edges in the stopped plot at x = ${before[*]}"
edge=
for x in "${before[@]}"; do
    if ((x > cw / 5 && x < cw * 4 / 5)); then
        edge=$x
        break
    fi
done
e2e_check "the stopped plot shows an edge away from its sides" test -n "$edge"
if [[ -n $edge ]]; then
    # The drag's first corner is where the pointer is at the first move with
    # the button down: one step of nine past where the button went down.
    e2e_drag $((cx + edge - 50)) $((cy + ch / 2)) $((cx + edge + 40)) $((cy + ch / 2)) 9
    e2e_check "the drag zooms" vestrel_poll 10 e2e_settled_change "$stopped" zoomed.png "$region"
    mapfile -t after < <(edges "$E2E_OUT/zoomed.png")
    echo "edges in the zoomed plot at x = ${after[*]} of $cw"
    e2e_expect_eq "one edge in the zoomed plot" 1 "${#after[@]}"
    centred() {
        local x=${after[0]:-0} mid=$((cw / 2))
        ((x > mid - cw / 20 && x < mid + cw / 20))
    }
    e2e_check "the edge stands in the middle of the zoomed plot (x = ${after[0]:-none} of $cw)" centred
fi

e2e_check "File > Exit ends the program" e2e_exit
e2e_finish
