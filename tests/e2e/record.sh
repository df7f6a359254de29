#!/bin/bash
# Streaming > "Record..." through the key "r" and the Save As dialog. The
# simulated unit feeds the counter to all four inputs (one count up per
# sample); the run takes a sample every 100 us, one per point, with no
# trigger and no auto stop. While it streams, the file already reads as
# whole lines; after the stop, a reader of its own (read_csv.awk) finds
# every sample of the run once, in order, at its time, from 0 on.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
e2e_init "${1:-}"

sim_ini=$E2E_OUT/counter.ini
printf '[Channel%s]\r\nSource=counter\r\n' A B C D >"$sim_ini"
export QELVIX_SIM_CONFIG=$sim_ini

e2e_cfg_write <<'CFG'
[TriggerSettings]
Enabled=0
Channel=-1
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
Range1=7
Coupling1=1
Enabled2=1
Range2=8
Coupling2=1
Enabled3=1
Range3=10
Coupling3=1
[SampleSettings]
Interval=100
Units=3
NoOfSample=100000
Numerator=1
Denominator=1
AutoStop=0
CFG

recordings=$E2E_OUT/recordings
mkdir -p "$recordings"
file=$recordings/run.csv
# read_recording: the reader's line for the file.
read_recording() {
    awk -v header='Time (s),A (V),B (V),C (V),D (V)' -v interval=0.0001 \
        -v ranges=1000,2000,5000,20000 -f "$E2E_DIR/read_csv.awk" "$file" 2>/dev/null
}

e2e_start
e2e_key r
e2e_check "\"r\" opens the Save As dialog" e2e_save_as '^Record$' "$(winepath -w "$file" 2>/dev/null)"
e2e_check "the dialog is gone" e2e_wait_no_window '^Record$'
# The file is made only once the run has a point for it.
e2e_check "no file before the run" test ! -e "$file"

e2e_key o space
# Whole lines on the disk while the run goes on: more than a second of them.
streamed() {
    local text
    text=$(read_recording)
    [[ $text =~ ^lines\ ([0-9]+)\ first_time\ 0.0000\ zero_count\ 0\ errors\ 0$ ]] &&
        ((BASH_REMATCH[1] > 10000))
}
e2e_check "while streaming the file holds whole lines, from time 0" vestrel_poll 30 streamed
live=$(e2e_screenshot recording.png)
e2e_key space
e2e_check "the run stops and the unaggregated count shows" e2e_wait_unaggregated_shown "$live"
rm -f "$E2E_WORKDIR/streamingdump.txt"

# After the stop the file is complete: every sample of the run, in order.
result=$(read_recording)
e2e_check "the reader finds every sample in order after the stop ($result)" \
    grep -Eq '^lines [0-9]+ first_time 0.0000 zero_count 0 errors 0$' <<<"$result"
lines=${result#lines }
lines=${lines%% *}

if e2e_have_ocr; then
    # No trigger and one sample per point: the points recorded, the file's
    # lines and the samples taken are one count.
    counts_agree() {
        local shot note taken
        shot=$(e2e_screenshot recorded.png) || return 1
        note=$(e2e_note_text "$shot")
        [[ $note =~ Recorded\ ([0-9]+)\ points ]] || return 1
        taken=$(e2e_samples_taken "$shot") || return 1
        [[ ${BASH_REMATCH[1]} == "$lines" && $taken == "$lines" ]]
    }
    e2e_check "Recorded N points, the file's $lines lines and Samples Taken agree" \
        vestrel_poll 10 counts_agree
fi

e2e_check "the system close ends the program" e2e_close
e2e_expect_eq "exit code" 0 "$E2E_RC"
# Once the program is gone every writer has finished: nothing came later.
unchanged() {
    [[ $(read_recording) == "$result" ]]
}
e2e_check "the file grew no more after the stop" unchanged
e2e_finish
