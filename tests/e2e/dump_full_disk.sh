#!/bin/bash
# The dump on a full disk: Vestrel runs in a folder on a 1 MB tmpfs, so
# streamingdump.txt (610 MB) cannot be written whole. After the stop no
# cut-short file is left, the status line still shows the unaggregated count
# and, below it, why the dump was not written; the program goes on (a
# second run and stop, then the system close). Mounting needs root: without
# it the case is skipped (exit 77).
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
e2e_init "${1:-}"

small=$E2E_OUT/small-disk
mkdir -p "$small"
if ! mount -t tmpfs -o size=1m tmpfs "$small" 2>/dev/null; then
    echo "skipped: mounting a small tmpfs needs root"
    exit 77
fi
# Lazily, so the mount goes even while a program that failed the case
# still runs there; the harness's cleanup then ends it.
trap 'rc=$?; umount -l "$small" 2>/dev/null; (exit $rc); _e2e_cleanup' EXIT

e2e_cfg_write <<'CFG'
[ChannelSettings]
Enabled0=1
Range0=6
CFG

e2e_start "$small"
e2e_key o space
# A picture while streaming, to see the count appear after the stop.
live_shot() {
    live=$(e2e_screenshot live.png) || return 1
    region=$(e2e_plot_region "$live" 32) || return 1
    (($(e2e_colour_count "$live" "$region" '#FF0000') > 0))
}
live=
e2e_check "the run shows channel A" vestrel_poll 20 live_shot
e2e_key space
e2e_check "after the stop the status line shows the unaggregated count" e2e_wait_unaggregated_shown "$live"
stopped=$E2E_OUT/stopped.png

e2e_expect_eq "no cut-short streamingdump.txt is left" "" "$(ls -A "$small")"
if e2e_have_ocr; then
    note=$(e2e_note_text "$stopped")
    echo "status note: $note"
    e2e_check "the status line says the dump was not written" \
        grep -q 'not written' <<<"$note"
    count=$(e2e_unaggregated_count "$stopped")
    e2e_check "the count is still shown ($count)" test "${count:-0}" -gt 0
fi

# The program goes on: another run (the count moves on) and stop, with
# the same outcome.
counter=$(e2e_status_region "$stopped" 0 -4)
e2e_key space
running_again() {
    live=$(e2e_screenshot live-again.png) || return 1
    ! e2e_same_pixels "$stopped" "$live" "$counter"
}
e2e_check "a second run starts" vestrel_poll 20 running_again
e2e_key space
e2e_check "the second stop shows the count again" e2e_wait_unaggregated_shown "$live"
e2e_expect_eq "the second stop leaves no file either" "" "$(ls -A "$small")"

e2e_check "the system close ends the program" e2e_close
e2e_expect_eq "exit code" 0 "$E2E_RC"
e2e_finish
