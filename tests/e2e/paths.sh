#!/bin/bash
# Paths outside any one code page, one case each: an export and a settings
# file named on the command line, the dump in a current folder so named, a
# Save As name typed on the keyboard, and the user's own settings under a
# %LOCALAPPDATA% so named while the Windows directory is read-only. Each
# file must appear under its own name, and the messages show it as it is.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
e2e_init "${1:-}"
export LC_ALL=C.UTF-8   # Wine reads the arguments as UTF-8

sim_ini=$E2E_OUT/counter.ini
printf '[Channel%s]\r\nSource=counter\r\n' A B C D >"$sim_ini"
export QELVIX_SIM_CONFIG=$sim_ini

# Channel A on 1 V, 1 us, 100,000 samples, auto stop.
rig() {
    printf '%s\r\n' '[ChannelSettings]' Enabled0=1 Range0=6 Coupling0=1 \
        '[SampleSettings]' Interval=1 Units=3 NoOfSample=100000 Numerator=1 Denominator=1000 AutoStop=1
}

work="$E2E_OUT/Документы-資料"
mkdir -p "$work"
cd "$work" || e2e_abort "no working folder"

# 1 to 3. The command line: the settings file, the export and the dump.
settings='ρύθμιση.cfg'
csv='données-😀.csv'
rig >"$settings"
wine "$E2E_EXE" --capture 10 --export "$csv" --settings "$settings" --dump >out.txt 2>err.txt
e2e_expect_eq "command line: exit code" 0 "$?"
e2e_expect_eq "command line: the summary names the file as it is" \
    "Exported 100000 samples of channel A (0.1 s) to $csv" "$(cat out.txt)"
e2e_expect_eq "command line: nothing on standard error" "" "$(cat err.txt)"
e2e_expect_eq "command line: the export under its own name holds the run" \
    'lines 100000 first_time 0.000000 zero_count 0 errors 0' \
    "$(awk -v header='Time (s),A (V)' -v interval=0.000001 -v ranges=1000 \
        -f "$E2E_DIR/read_csv.awk" "$csv" 2>&1)"
e2e_expect_eq "the dump in a folder named in Cyrillic and CJK" 5000003 \
    "$(wc -l <streamingdump.txt 2>/dev/null)"
rm -f out.txt err.txt streamingdump.txt "$csv"

# 4. Save As: a Greek and CJK name typed on the keyboard.
rig | e2e_cfg_write
e2e_start "$work"
idle=$(e2e_screenshot idle.png)
e2e_key o space
e2e_check "the run stops by itself" e2e_wait_unaggregated_shown "$idle"
rm -f streamingdump.txt
typed='Ελληνικά-中文.csv'
e2e_key e
# The whole path: the dialog may open where an earlier Save As of this
# prefix went. The name must stand in the dialog's field before Enter:
# xdotool types a character outside the keyboard's map by lending it a key
# for a moment, which Wine can miss (e2e_type_field then goes key by key).
e2e_check "Save As: the name is typed into the dialog" \
    e2e_save_as '^Export Capture$' "$(winepath -w "$work/$typed" 2>/dev/null)"
e2e_check "Save As: the file is written under the typed name" vestrel_poll 20 test -s "$typed"
e2e_check "File > Exit ends Vestrel" e2e_exit
rm -f "$E2E_CFG"

# 5. The user's own settings under a %LOCALAPPDATA% named in Cyrillic, with
# the Windows directory read-only: Wine takes the variable from the
# registry's volatile environment.
key='HKCU\Volatile Environment'
old_local=$(wine reg query "$key" /v LOCALAPPDATA 2>/dev/null | tr -d '\r' |
    awk '$1 == "LOCALAPPDATA" { sub(/^.*REG_SZ[ \t]+/, ""); print }')
restore_local() {
    [[ -n $old_local ]] && wine reg add "$key" /v LOCALAPPDATA /t REG_SZ /d "$old_local" /f >/dev/null 2>&1
    old_local=
}
trap 'rc=$?; restore_local; (exit $rc); _e2e_cleanup' EXIT
local_app_data='C:\users\Дмитрий\AppData\Local'
user_dir="$WINEPREFIX/drive_c/users/Дмитрий/AppData/Local"
mkdir -p "$user_dir"
wine reg add "$key" /v LOCALAPPDATA /t REG_SZ /d "$local_app_data" /f >/dev/null 2>&1
if e2e_readonly "$(dirname "$E2E_CFG")"; then
    e2e_start "$work"
    e2e_check "read-only Windows directory: File > Exit ends Vestrel" e2e_exit
    e2e_expect_eq "the settings are kept under the user's own folder" 1000000 \
        "$(E2E_CFG="$user_dir/Vestrel/Streaming.cfg" e2e_cfg_value SampleSettings NoOfSample)"
    e2e_writable "$(dirname "$E2E_CFG")"
else
    echo "note: mounting is not allowed here; the user's settings are not checked"
fi
restore_local
rm -rf "$WINEPREFIX/drive_c/users/Дмитрий"

e2e_finish
