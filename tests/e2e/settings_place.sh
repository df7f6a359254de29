#!/bin/bash
# Where Vestrel keeps its settings. With a writable Windows directory,
# Streaming.cfg stays there and nothing else is made. With a read-only one
# (as for a standard user on Windows) Vestrel uses %LOCALAPPDATA%\Vestrel\
# Streaming.cfg, filled at the first start from the Windows directory's
# file, and reads and writes that file from then on. Where neither can be
# written, or the file cannot be written at exit, one message box names it.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
e2e_init "${1:-}"

windows=$(dirname "$E2E_CFG")
admin_cfg=$'; put here by the administrator\r\n[Notes]\r\nOwner=admin\r\n[SampleSettings]\r\nInterval=2500\r\n'

# The Windows directory read-only; where mounting is not allowed, a
# directory in its Streaming.cfg's place makes the file unwritable instead,
# but then there is nothing to fill the user's file from.
block_windows() {
    if e2e_readonly "$windows"; then
        blocked_by=mount
    else
        rm -f "$E2E_CFG"
        mkdir "$E2E_CFG"
        blocked_by=directory
    fi
}

unblock_windows() {
    if [[ $blocked_by == mount ]]; then
        e2e_writable "$windows"
    else
        rmdir "$E2E_CFG"
    fi
    blocked_by=
}

cfg_sum() {
    [[ -e $1 ]] && md5sum <"$1"
}

# A value of a key in the user's file.
user_value() {
    E2E_CFG=$E2E_USER_CFG e2e_cfg_value "$@"
}

# How many keys the user's file holds outside the administrator's [Notes].
user_keys() {
    E2E_CFG=$E2E_USER_CFG e2e_cfg_lines | awk '/^\[/ { section = $0; next } section != "[Notes]" && /=/' | wc -l
}

# 1. A writable Windows directory: the settings go there, as always.
e2e_start
e2e_check "writable Windows directory: File > Exit ends Vestrel" e2e_exit
e2e_expect_eq "writable Windows directory: its Streaming.cfg written" 600 "$(e2e_cfg_value SampleSettings Interval)"
e2e_check "writable Windows directory: no user settings folder" test ! -e "$E2E_USER_DIR"

# 2. First start with a read-only Windows directory holding a file.
rm -f "$E2E_CFG"
printf '%s' "$admin_cfg" | e2e_cfg_write
block_windows
[[ $blocked_by == mount ]] || echo "note: mounting is not allowed here; seeding is not checked"
admin_sum=$(cfg_sum "$E2E_CFG")
e2e_start
if [[ $blocked_by == mount ]]; then
    e2e_expect_eq "first start: the user's file is a copy of the Windows directory's" \
        "$admin_sum" "$(cfg_sum "$E2E_USER_CFG")"
fi
e2e_check "first start: File > Exit ends Vestrel without a message" e2e_exit
e2e_expect_eq "first start: exit code" 0 "$E2E_RC"
e2e_expect_eq "first start: the user's file holds Vestrel's 25 keys" 25 "$(user_keys)"
if [[ $blocked_by == mount ]]; then
    e2e_expect_eq "first start: the Windows directory's value was loaded and saved" 2500 "$(user_value SampleSettings Interval)"
    e2e_expect_eq "first start: the Windows directory's other lines kept" admin "$(user_value Notes Owner)"
    e2e_expect_eq "first start: the Windows directory's file unchanged" "$admin_sum" "$(cfg_sum "$E2E_CFG")"
fi

# 3. A later start: the user's own file is read and written, not filled
# again, though the administrator changed the Windows directory's file.
unblock_windows
printf '%s' "${admin_cfg/2500/777}" | e2e_cfg_write
block_windows
sed -i 's/^Units=.*/Units=3\r/' "$E2E_USER_CFG"
interval_before=$(user_value SampleSettings Interval)
e2e_start
e2e_check "later start: the system close ends Vestrel" e2e_close
e2e_expect_eq "later start: the user's edit read and written back" 3 "$(user_value SampleSettings Units)"
e2e_expect_eq "later start: not filled again" "$interval_before" "$(user_value SampleSettings Interval)"

# 4. Once it is there, the user's file is used even with a writable Windows
# directory.
unblock_windows
windows_sum=$(cfg_sum "$E2E_CFG")
sed -i 's/^Units=.*/Units=4\r/' "$E2E_USER_CFG"
e2e_start
e2e_check "writable again: File > Exit ends Vestrel" e2e_exit
e2e_expect_eq "writable again: the user's file still used" 4 "$(user_value SampleSettings Units)"
e2e_expect_eq "writable again: the Windows directory's file untouched" "$windows_sum" "$(cfg_sum "$E2E_CFG")"

# 5. Nothing writable: a file in the place of the user's folder, and the
# Windows directory read-only. At exit one message box names the file.
rm -rf "$E2E_USER_DIR"
echo "not a folder" >"$E2E_USER_DIR"
block_windows
e2e_start
e2e_menu File Exit
e2e_wait_message_box || e2e_abort "nothing writable: no message box at exit"
e2e_expect_lines "nothing writable: the message names the Windows directory's file" "OK
Vestrel could not write its settings to C:\\windows\\Streaming.cfg.

The settings of this session are not kept." "$E2E_BOX_TEXT"
e2e_screenshot settings-not-saved.png >/dev/null
e2e_key Return
e2e_check "nothing writable: OK ends Vestrel" e2e_wait_exit
e2e_expect_eq "nothing writable: exit code" 0 "$E2E_RC"
unblock_windows
rm -f "$E2E_USER_DIR"

# 6. Writable at start, not at exit: the file became a directory meanwhile.
rm -rf "$E2E_CFG"
e2e_start
mkdir "$E2E_CFG"
e2e_menu File Exit
e2e_wait_message_box || e2e_abort "unwritable at exit: no message box"
e2e_expect_lines "unwritable at exit: the message names the file" "OK
Vestrel could not write its settings to C:\\windows\\Streaming.cfg.

The settings of this session are not kept." "$E2E_BOX_TEXT"
e2e_key Return
# A second message would keep it from ending.
e2e_check "unwritable at exit: OK ends Vestrel" e2e_wait_exit
rmdir "$E2E_CFG"

e2e_finish
