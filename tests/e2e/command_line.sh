#!/bin/bash
# vestrel.exe --capture SECONDS --export FILE [--settings FILE] [--dump] from
# a Linux shell under Wine, and from Wine's cmd. The simulated unit feeds the
# counter to all four inputs; the run (rig.cfg) triggers on channel A at
# 100 mV (sample 3276) and stops by itself after 100,000 samples. Checked:
# the summary line, the file as a reader of its own finds it, that no window
# shows, that rig.cfg stays as it was and no Streaming.cfg or dump appears,
# and each failure's exit code and message.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
e2e_init "${1:-}"

sim_ini=$E2E_OUT/counter.ini
printf '[Channel%s]\r\nSource=counter\r\n' A B C D >"$sim_ini"
export QELVIX_SIM_CONFIG=$sim_ini

work=$E2E_OUT/work
mkdir -p "$work"
cd "$work" || e2e_abort "no working folder"

# settings INTERVAL UNITS ENABLED: a settings file's text, Windows line ends.
settings() {
    printf '%s\r\n' '[TriggerSettings]' Enabled=1 Channel=0 Direction=0 Threshold=100 Delay=-10 \
        AutoTrigger=0 AutoTriggerTime=1000 '[ChannelSettings]'
    local ch
    for ch in 0 1 2 3; do
        printf 'Enabled%d=%d\r\nRange%d=%d\r\nCoupling%d=1\r\n' "$ch" "$3" "$ch" $((ch == 0 ? 6 : 7)) "$ch"
    done
    printf '%s\r\n' '[SampleSettings]' "Interval=$1" "Units=$2" NoOfSample=100000 Numerator=1 \
        Denominator=1000 AutoStop=1
}
settings 1 3 1 >rig.cfg
settings 10 2 1 >too-fast.cfg    # 10 ns: the unit refuses it
settings 1 3 0 >no-channel.cfg   # nothing is captured
mkdir -p folder.csv
rig_sum=$(md5sum <rig.cfg)

# vestrel ARGS...: runs vestrel.exe here; RC, OUT and ERR hold the outcome.
vestrel() {
    wine "$E2E_EXE" "$@" >out.txt 2>err.txt
    RC=$?
    OUT=$(cat out.txt)
    ERR=$(cat err.txt)
    rm -f out.txt err.txt
}

# The run, in the background, watched for a window of its own until it ends.
wine "$E2E_EXE" --capture 10 --export run.csv --settings rig.cfg >out.txt 2>err.txt &
E2E_PID=$!
windows=0
while ! _e2e_exited; do
    [[ -n $(e2e_find_window .) ]] && windows=$((windows + 1))
    sleep 0.05
done
wait "$E2E_PID"
RC=$?
E2E_PID=
e2e_expect_eq "exit code of an export" 0 "$RC"
e2e_expect_eq "the summary line" \
    "Exported 100000 samples of channels A, B, C, D (0.1 s) to run.csv" "$(cat out.txt)"
e2e_expect_eq "nothing on standard error" "" "$(cat err.txt)"
e2e_expect_eq "no window shows" 0 "$windows"
rm -f out.txt err.txt
e2e_expect_eq "the reader finds every sample of the run in order" \
    'lines 100000 first_time -0.003276 zero_count 3276 errors 0' \
    "$(awk -v header='Time (s),A (V),B (V),C (V),D (V)' -v interval=0.000001 \
        -v ranges=1000,2000,2000,2000 -f "$E2E_DIR/read_csv.awk" run.csv)"
e2e_expect_eq "rig.cfg is left as it was" "$rig_sum" "$(md5sum <rig.cfg)"
e2e_check "no Streaming.cfg is written" test ! -e "$E2E_CFG"
e2e_check "no streamingdump.txt without --dump" test ! -e streamingdump.txt

# Each row: exit code, the start of the message on standard error, options.
failures=(
    "1|vestrel: --capture SECONDS and --export FILE are both needed|--capture 1"
    "1|vestrel: unknown option \"--fast\"|--capture 1 --export x.csv --fast"
    "1|vestrel: --export needs a value, not the option \"--dump\"|--capture 1 --export --dump"
    "1|vestrel: --capture is given twice|--capture 1 --capture 2 --export x.csv"
    "1|vestrel: no settings file \"none.cfg\"|--capture 1 --export x.csv --settings none.cfg"
    "3|vestrel: the unit refused to start a run with these settings|--capture 1 --export x.csv --settings too-fast.cfg"
    "4|vestrel: Nothing to export: no channel was on in the last run|--capture 1 --export x.csv --settings no-channel.cfg"
    "5|vestrel: Could not export to folder.csv: A folder of that name is in the way|--capture 1 --export folder.csv --settings rig.cfg"
)
for row in "${failures[@]}"; do
    IFS='|' read -r code message options <<<"$row"
    # shellcheck disable=SC2086
    vestrel $options
    e2e_expect_eq "exit code of: $options" "$code" "$RC"
    e2e_expect_eq "message of: $options" "$message" "$(head -n1 <<<"$ERR")"
    e2e_expect_eq "nothing on standard output: $options" "" "$OUT"
done
e2e_check "no file x.csv from any failure" test ! -e x.csv
e2e_check "no file named after an option" test ! -e ./--dump

vestrel --version
e2e_expect_eq "--version exits with 0" 0 "$RC"
e2e_check "--version prints the version" grep -Eqx 'Vestrel [0-9]+\.[0-9]+(\.[0-9]+)?' <<<"$OUT"

# Only the user's own settings file, as the window keeps it where the
# Windows directory cannot be written: the command line reads that one, and
# makes or writes no settings file.
mkdir -p "$E2E_USER_DIR"
settings 1 3 1 >"$E2E_USER_CFG"
user_sum=$(md5sum <"$E2E_USER_CFG")
vestrel --capture 10 --export user.csv
e2e_expect_eq "with only the user's settings: exit code" 0 "$RC"
e2e_expect_eq "with only the user's settings: its channels are exported" \
    "Exported 100000 samples of channels A, B, C, D (0.1 s) to user.csv" "$OUT"
e2e_expect_eq "the user's settings file is left as it was" "$user_sum" "$(md5sum <"$E2E_USER_CFG")"
e2e_check "no Streaming.cfg is made in the Windows directory" test ! -e "$E2E_CFG"
e2e_expect_eq "nothing else in the user's folder" "Streaming.cfg" "$(ls "$E2E_USER_DIR")"
rm -rf "$E2E_USER_DIR" user.csv

# Started as from Explorer, with no console: the same message and usage
# in a message box, and the same exit code. The box belongs to vestrel.exe,
# a process of its own beside the launcher's.
wine "$E2E_BIN/detached.exe" "$E2E_EXE" --capture 1 --export "" </dev/null >/dev/null 2>&1 &
launcher=$!
box_shows() {
    box=$(xdotool search --onlyvisible --name '^Vestrel$' 2>/dev/null | head -n1)
    [[ -n $box ]]
}
if vestrel_poll "$E2E_TIMEOUT" box_shows; then
    box_text=$(e2e_window_text '#32770' Vestrel)
    e2e_check "without a console the message is in a box" \
        grep -qx 'vestrel: --export needs a file name, not an empty one' <<<"$box_text"
    e2e_check "the box shows the usage too" grep -q '^Usage: vestrel.exe --capture' <<<"$box_text"
    e2e_focus "$box"
    xdotool key Return
else
    e2e_fail "without a console no message box shows"
fi
launcher_ended() { ! kill -0 "$launcher" 2>/dev/null; }
e2e_check "the program ends once the box is closed" vestrel_poll "$E2E_TIMEOUT" launcher_ended
launcher_ended || kill "$launcher" 2>/dev/null
wait "$launcher"
e2e_expect_eq "exit code without a console" 1 "$?"

vestrel --help
e2e_expect_eq "--help exits with 0" 0 "$RC"
e2e_expect_eq "--help prints the usage" \
    "Usage: vestrel.exe --capture SECONDS --export FILE [--settings FILE] [--dump]" "$(head -n1 <<<"$OUT")"

# From a Windows console: Wine's cmd runs it and reads its exit code.
cp "$E2E_BIN/QELVIX.dll" "$E2E_EXE" .
from_cmd=$(timeout 60 wine cmd /c "vestrel.exe --capture 1 & echo code %errorlevel%" 2>&1 | tr -d '\r')
e2e_check "from cmd the message shows and the exit code is 1" \
    grep -qx 'code 1' <<<"$from_cmd"
e2e_check "from cmd the message reads as on the shell" \
    grep -q 'vestrel: --capture SECONDS and --export FILE are both needed' <<<"$from_cmd"
rm -f vestrel.exe QELVIX.dll

# Without a driver beside it: the driver's own message on standard error,
# code 2, and no file.
mkdir -p no-driver
cp "$E2E_EXE" no-driver/
(cd no-driver && wine vestrel.exe --capture 1 --export x.csv >../out.txt 2>../err.txt)
RC=$?
e2e_expect_eq "without QELVIX.dll: exit code" 2 "$RC"
e2e_check "without QELVIX.dll: the message names the missing driver" \
    grep -q '^vestrel: Vestrel cannot start: its driver library QELVIX.dll is missing.' err.txt
e2e_check "without QELVIX.dll: no file" test ! -e no-driver/x.csv
rm -rf no-driver out.txt err.txt

vestrel --capture 10 --export run.csv --settings rig.cfg --dump
e2e_expect_eq "exit code with --dump" 0 "$RC"
e2e_check "--dump writes streamingdump.txt" test -f streamingdump.txt
[[ -f streamingdump.txt ]] &&
    e2e_expect_eq "the dump has 5,000,003 lines" 5000003 "$(wc -l <streamingdump.txt)"
rm -f streamingdump.txt

e2e_finish
