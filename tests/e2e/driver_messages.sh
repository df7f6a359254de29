#!/bin/bash
# A driver Vestrel cannot use: no QELVIX.dll, a 32-bit one, or one without
# qelvix_set_ets (the stand-ins of tests/driver), and one that lies only in
# the folder Vestrel is started from, which it never loads. Each time
# Vestrel shows one message box saying which file it looked for and where,
# what is wrong and how to name another; no main window comes up, and after
# OK it ends with code 1 without touching Streaming.cfg, neither the Windows
# directory's nor a user's own.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
e2e_init "${1:-}"

cfg_windows=$(winepath -w "$E2E_CFG")
system=$(winepath -w "$WINEPREFIX/drive_c/windows/system32")

# Each row: the case, the stand-in put as QELVIX.dll beside vestrel.exe or
# into the folder it is started from ("-" for none), and whether a
# Streaming.cfg lies in the Windows directory.
cases=(
    "missing - - with-cfg"
    "32bit qelvix_32bit.dll - no-cfg"
    "lacking qelvix_lacking.dll - with-cfg"
    "current-folder - qelvix_lacking.dll no-cfg"
)
for row in "${cases[@]}"; do
    read -r name standin current cfg <<<"$row"
    dir=$E2E_OUT/$name
    work=$E2E_OUT/$name-work
    mkdir -p "$dir" "$work"
    cp "$E2E_BIN/vestrel.exe" "$dir/"
    [[ $standin != - ]] && cp "$E2E_BIN/$standin" "$dir/QELVIX.dll"
    [[ $current != - ]] && cp "$E2E_BIN/$current" "$work/QELVIX.dll"
    windir=$(winepath -w "$dir")
    next="Put the instrument's 64-bit QELVIX.dll beside vestrel.exe, or name its file or folder with --driver PATH or with Driver=PATH in the [Vestrel] section of $cfg_windows, and start Vestrel again."

    case $name in
    missing | current-folder)
        expected="Vestrel cannot start: its driver library QELVIX.dll is missing.

Vestrel looked for $windir\\QELVIX.dll, beside vestrel.exe, and for $system\\QELVIX.dll, in the system folder.

$next" ;;
    32bit)
        expected="Vestrel cannot start: its driver library $windir\\QELVIX.dll is a 32-bit library.

This Vestrel is 64-bit and needs the driver's 64-bit library.

$next" ;;
    lacking)
        expected="Vestrel cannot start: its driver library $windir\\QELVIX.dll lacks the function qelvix_set_ets.

It is not the instrument's driver, or not a version Vestrel can use.

$next" ;;
    esac

    rm -f "$E2E_CFG"
    if [[ $cfg == with-cfg ]]; then
        printf '[SampleSettings]\r\nInterval=2500\r\n' >"$E2E_CFG"
        touch -d '2001-02-03 04:05:06' "$E2E_CFG"
    fi
    before=$( [[ -e $E2E_CFG ]] && stat -c '%Y %s' "$E2E_CFG" && md5sum <"$E2E_CFG")

    E2E_EXE=$dir/vestrel.exe
    e2e_launch "$work"
    e2e_wait_message_box || e2e_abort "$name: no message box"
    e2e_expect_lines "$name: the message box's button and text" "OK
$expected" "$E2E_BOX_TEXT"
    e2e_check "$name: no main window" eval '! e2e_window_text VESTREL >/dev/null'
    e2e_screenshot "$name.png" >/dev/null
    e2e_key Return
    e2e_check "$name: OK ends Vestrel" e2e_wait_exit
    e2e_expect_eq "$name: exit code" 1 "$E2E_RC"
    after=$( [[ -e $E2E_CFG ]] && stat -c '%Y %s' "$E2E_CFG" && md5sum <"$E2E_CFG")
    e2e_expect_eq "$name: Streaming.cfg untouched ($cfg)" "$before" "$after"
    e2e_check "$name: no user settings folder" test ! -e "$E2E_USER_DIR"
done

e2e_finish
