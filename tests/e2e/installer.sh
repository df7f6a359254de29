#!/bin/bash
# The Windows installer (package_installer), silent, in a Wine prefix made
# for this case alone: an older version first, then this one over it; the
# installed program's version, the shortcuts, the uninstall entry; the
# simulated unit's shortcut's command line running a short capture while
# the main program finds no driver of its own; the uninstall through the
# entry's QuietUninstallString, which leaves no installed file, shortcut or
# key and keeps the settings; and folders the installer cannot use.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
e2e_init "${1:-}"

build=$(dirname "$E2E_BIN")
src=$(cd "$E2E_DIR/../.." && pwd)
version=$(sed -n 's/^#define VESTREL_VERSION_TEXT *"\(.*\)"$/\1/p' "$build/generated/version.h")
[[ -n $version ]] || e2e_abort "no project version in $build/generated/version.h"
cmake --build "$build" --target package_installer >"$E2E_OUT/package.log" 2>&1 ||
    e2e_abort "package_installer did not build (see $E2E_OUT/package.log)"
setup=$build/Vestrel-$version-x64-setup.exe
e2e_check "the installer is named after the version" test -f "$setup"

# The previous version: the same installer at 0.9, its vestrel.exe marked
# so the upgrade shows it was replaced.
mkdir -p "$E2E_OUT/previous"
cp "$E2E_EXE" "$E2E_OUT/previous/vestrel.exe"
printf 'previous version' >>"$E2E_OUT/previous/vestrel.exe"
makensis -V1 -DVERSION=0.9 -DVERSION4=0.9.0.0 -DPROGRAM="$E2E_OUT/previous" \
    -DSIMULATED="$E2E_BIN" -DSOURCE="$src" -DOUTFILE="$E2E_OUT/Vestrel-0.9-x64-setup.exe" \
    "$src/installer/vestrel.nsi" >>"$E2E_OUT/package.log" 2>&1 ||
    e2e_abort "the previous version's installer did not build"

# A prefix of the case's own: nothing installed before, nothing left after.
fresh=$E2E_OUT/prefix-fresh
fresh_stop() { WINEPREFIX=$fresh wineserver -k >/dev/null 2>&1; }
trap 'rc=$?; fresh_stop; (exit $rc); _e2e_cleanup' EXIT
export WINEPREFIX=$fresh
vestrel_prefix_create "$E2E_OUT/wineboot.log" || e2e_abort "could not make a fresh Wine prefix"

win_env() { wine cmd.exe /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
inst_win="$(win_env LOCALAPPDATA)\\Programs\\Vestrel"
inst=$(winepath -u "$inst_win")
menu="$(winepath -u "$(win_env APPDATA)")/Microsoft/Windows/Start Menu/Programs"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vestrel'
# reg_value NAME: the value's data, empty when it or the key is missing.
reg_value() {
    wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}
key_exists() { wine reg query "$key" >/dev/null 2>&1; }

# Settings as a user has them, in the Windows folder and the user's own.
windows_cfg=$fresh/drive_c/windows/Streaming.cfg
user_cfg="$(winepath -u "$(win_env LOCALAPPDATA)")/Vestrel/Streaming.cfg"
mkdir -p "$(dirname "$user_cfg")"
printf '[SampleSettings]\r\nInterval=2500\r\n' >"$windows_cfg"
printf '[SampleSettings]\r\nInterval=777\r\n' >"$user_cfg"
settings_sums=$(md5sum <"$windows_cfg"; md5sum <"$user_cfg")

wine "$E2E_OUT/Vestrel-0.9-x64-setup.exe" /S
e2e_expect_eq "the previous version installs silently" 0 "$?"
e2e_expect_eq "its uninstall entry holds its version" 0.9 "$(reg_value DisplayVersion)"

wine "$setup" /S
e2e_expect_eq "this version installs silently over it" 0 "$?"
e2e_check "into %LOCALAPPDATA%\\Programs\\Vestrel, replacing the previous program" \
    cmp -s "$E2E_EXE" "$inst/vestrel.exe"
e2e_expect_eq "the installed vestrel.exe --version" "Vestrel $version" \
    "$(wine "$inst/vestrel.exe" --version 2>/dev/null | tr -d '\r')"
e2e_expect_eq "the installed files" \
    "README.txt
Simulated unit
Simulated unit/QELVIX.dll
Simulated unit/qelvix-sim.ini
uninstall.exe
vestrel.exe" "$(cd "$inst" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort)"
e2e_check "the Start menu shortcut Vestrel" test -f "$menu/Vestrel.lnk"
e2e_check "the Start menu shortcut Vestrel (simulated unit)" test -f "$menu/Vestrel (simulated unit).lnk"

e2e_expect_eq "the entry's DisplayName" Vestrel "$(reg_value DisplayName)"
e2e_expect_eq "the entry's DisplayVersion" "$version" "$(reg_value DisplayVersion)"
e2e_check "the entry's Publisher" test -n "$(reg_value Publisher)"
e2e_expect_eq "the entry's DisplayIcon" "$inst_win\\vestrel.exe,0" "$(reg_value DisplayIcon)"
e2e_expect_eq "the entry's InstallLocation" "$inst_win" "$(reg_value InstallLocation)"
e2e_expect_eq "the entry's UninstallString" "\"$inst_win\\uninstall.exe\"" "$(reg_value UninstallString)"
quiet=$(reg_value QuietUninstallString)
e2e_expect_eq "the entry's QuietUninstallString" "\"$inst_win\\uninstall.exe\" /S" "$quiet"
size=$(reg_value EstimatedSize)
e2e_check "the entry's EstimatedSize in KB ($size)" test $((size)) -gt 500

# The shortcuts' command lines, as the .lnk files hold them (UTF-16).
main_args=$(strings -el "$menu/Vestrel.lnk" | grep -c -- '--driver')
e2e_expect_eq "the main shortcut names no driver" 0 "$main_args"
sim_args=$(strings -el "$menu/Vestrel (simulated unit).lnk" | grep -o -- '--driver .*')
e2e_expect_eq "the simulated unit's shortcut names its folder" \
    "--driver \"$inst_win\\Simulated unit\"" "$sim_args"
driver=${sim_args#--driver \"}
driver=${driver%\"}
work=$E2E_OUT/work
mkdir -p "$work"
printf '[ChannelSettings]\r\nEnabled0=1\r\nRange0=6\r\n[SampleSettings]\r\nInterval=1\r\nUnits=3\r\nNoOfSample=1000\r\nAutoStop=1\r\n' \
    >"$work/rig.cfg"
out=$(cd "$work" && wine "$inst/vestrel.exe" --driver "$driver" --capture 5 --export sim.csv \
    --settings rig.cfg 2>"$E2E_OUT/sim.err" | tr -d '\r')
e2e_expect_eq "the simulated unit's way: a capture exported" \
    "Exported 1000 samples of channel A (0.001 s) to sim.csv" "$out"
e2e_expect_eq "the export holds the capture's 1000 lines and the header" 1001 \
    "$(wc -l <"$work/sim.csv" 2>/dev/null)"
(cd "$work" && wine "$inst/vestrel.exe" --capture 5 --export main.csv --settings rig.cfg \
    >/dev/null 2>&1)
e2e_expect_eq "the main way finds no driver: the simulated unit shadows nothing" 2 "$?"

# The uninstaller hands over to a copy of itself and returns at once.
uninstaller=${quiet#\"}
uninstaller=${uninstaller%%\"*}
wine "$uninstaller" ${quiet##*\" }
e2e_expect_eq "the QuietUninstallString runs" 0 "$?"
gone() { [[ ! -e $inst ]] && ! key_exists; }
e2e_check "the silent uninstall removes the folder and the entry" vestrel_poll 60 gone
e2e_check "no shortcut is left" test ! -e "$menu/Vestrel.lnk" -a ! -e "$menu/Vestrel (simulated unit).lnk"
e2e_expect_eq "the settings files are kept" "$settings_sums" "$(md5sum <"$windows_cfg"; md5sum <"$user_cfg")"

# Folders the installer cannot use: it ends with an error code, having
# written nothing (the message box of an interactive install is silent).
touch "$E2E_OUT/blocked"
places=("$E2E_OUT/blocked/Vestrel")
mkdir -p "$E2E_OUT/readonly"
if e2e_readonly "$E2E_OUT/readonly"; then
    places+=("$E2E_OUT/readonly/Vestrel")
else
    echo "installer: no read-only bind mount without root; only a file in the folder's way"
fi
for place in "${places[@]}"; do
    wine "$setup" /S "/D=$(winepath -w "$place")"
    rc=$?
    e2e_check "$(basename "$(dirname "$place")"): the install fails (exit code $rc)" test "$rc" -ne 0
    e2e_check "$(basename "$(dirname "$place")"): no uninstall entry" eval '! key_exists'
    e2e_check "$(basename "$(dirname "$place")"): no shortcut" test ! -e "$menu/Vestrel.lnk"
    e2e_check "$(basename "$(dirname "$place")"): nothing in the default folder" test ! -e "$inst"
    e2e_check "$(basename "$(dirname "$place")"): nothing there" test ! -e "$place"
done

e2e_finish
