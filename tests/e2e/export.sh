#!/bin/bash
# "Export Capture..." through the menu and the Save As dialog, by keyboard
# alone. The simulated unit feeds the counter to all four inputs (one count
# up per sample); the run triggers on channel A at 100 mV (count 3276 on the
# 1 V range, reached at sample 3276), keeps 10 % before the trigger (as much
# as there is: 3276 samples) and stops by itself after 100,000 samples.
# The CSV that the menu writes is read back by a reader of its own
# (read_csv.awk); "e" then opens the dialog in the folder last used, and a
# file of the chosen name is replaced after the overwrite prompt.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
e2e_init "${1:-}"

sim_ini=$E2E_OUT/counter.ini
printf '[Channel%s]\r\nSource=counter\r\n' A B C D >"$sim_ini"
export QELVIX_SIM_CONFIG=$sim_ini

e2e_cfg_write <<'CFG'
[TriggerSettings]
Enabled=1
Channel=0
Direction=0
Threshold=100
Delay=-10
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
Interval=1
Units=3
NoOfSample=100000
Numerator=1
Denominator=1000
AutoStop=1
CFG

exports=$E2E_OUT/exports
mkdir -p "$exports"
first=$exports/first.csv
second=$exports/second.csv
header='Time (s),A (V),B (V),C (V),D (V)'
# read FILE: the reader's line for a file of this run.
read_export() {
    awk -v header="$header" -v interval=0.000001 -v ranges=1000,2000,5000,20000 \
        -f "$E2E_DIR/read_csv.awk" "$1"
}
expected='lines 100000 first_time -0.003276 zero_count 3276 errors 0'

e2e_start
idle=$(e2e_screenshot idle.png)
e2e_key o space
# The run stops by itself a tenth of a second after the trigger; the stop
# writes the dump, and the count appears.
e2e_check "the run stops by itself and the unaggregated count shows" e2e_wait_unaggregated_shown "$idle"
rm -f "$E2E_WORKDIR/streamingdump.txt"

# save_as FILE_TEXT: types the name into the Save As dialog that is open
# and presses Enter.
save_as() {
    e2e_save_as '^Export Capture$' "$1"
}

e2e_menu Streaming "Export Capture"
e2e_check "Streaming > Export Capture... opens the Save As dialog" save_as "$(winepath -w "$first" 2>/dev/null)"
e2e_check "the export is written where the dialog said" vestrel_poll 20 test -s "$first"
e2e_check "the dialog is gone" e2e_wait_no_window '^Export Capture$'
e2e_expect_eq "the first lines" \
    "$(printf '%s\r\n' "$header" '-0.003276,0.00000,0.00000,0.0000,0.0000' '-0.003275,0.00003,0.00006,0.0002,0.0006')" \
    "$(head -n 3 "$first")"
e2e_expect_eq "the reader finds every sample of the run in order" "$expected" "$(read_export "$first")"

if e2e_have_ocr; then
    note_says_exported() {
        local shot text
        shot=$(e2e_screenshot exported.png) || return 1
        text=$(e2e_note_text "$shot")
        [[ $text == *Exported*100000*samples* ]]
    }
    e2e_check "the status line says what was exported" vestrel_poll 10 note_says_exported
fi

# "e" opens the dialog again in the folder of the last export: a bare name
# lands there.
e2e_key e
e2e_check "\"e\" opens the Save As dialog" save_as second.csv
e2e_check "a bare name goes to the folder used last" vestrel_poll 20 test -s "$second"
e2e_check "the dialog is gone" e2e_wait_no_window '^Export Capture$'
e2e_expect_eq "the second file holds the same run" "$expected" "$(read_export "$second")"

# A name that exists: the dialog asks first; Enter takes the default (Yes).
printf 'not a capture\r\n' >"$first"
e2e_key e
e2e_check "the dialog opens for a third time" save_as first.csv
# The prompt is a message box over the dialog; under Wine it carries the
# dialog's title, so it shows as a second window besides the main one.
dialog_windows() {
    xdotool search --onlyvisible --pid "$E2E_PID" 2>/dev/null |
        while read -r w; do xdotool getwindowname "$w" 2>/dev/null; echo; done | grep -vcx 'Vestrel\|'
}
confirm_shows() {
    (($(dialog_windows) >= 2))
}
e2e_check "an overwrite prompt comes up" vestrel_poll 10 confirm_shows
# Keys go to the active window, the prompt.
xdotool key Return
replaced() {
    [[ $(read_export "$first") == "$expected" ]]
}
e2e_check "after Yes the file holds the run again" vestrel_poll 20 replaced
e2e_check "the dialogs are gone" e2e_wait_no_window '^Export Capture$'
e2e_expect_eq "no other file beside the exports" "first.csv second.csv" "$(cd "$exports" && echo *)"

e2e_check "the system close ends the program" e2e_close
e2e_expect_eq "exit code" 0 "$E2E_RC"
e2e_finish
