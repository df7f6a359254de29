# End-to-end harness: drives the real vestrel.exe through X with xdotool.
#
# A case script sources this file and calls e2e_init with the build's bin
# directory (ctest passes it as the first argument). Under ./test the case
# uses the session's Xvfb and Wine prefix (VESTREL_TEST_DISPLAY and
# VESTREL_TEST_PREFIX); run on its own, e.g.
#     bash tests/e2e/window.sh build/bin
# it makes a private Xvfb and a throw-away prefix and removes them at the end.
# Pictures and logs of a case go to e2e/CASE beside the bin directory
# (build/e2e/window, say), emptied when the case starts and kept after it.
# Every wait is a bounded poll for a condition. Checks are counted; the case
# ends with e2e_finish, which exits non-zero when any check failed.
#
# Coordinates for clicks and drags are pixels from the top left corner of
# the X window, which holds the whole Win32 window: the caption and menu bar
# are drawn by Wine inside it, as no window manager runs.
#
# Functions (each is described where it is defined):
#   e2e_init BIN_DIR            e2e_finish
#   e2e_check WHAT CMD...       e2e_expect_eq WHAT EXPECTED ACTUAL
#   e2e_expect_lines WHAT EXPECTED ACTUAL          e2e_fail, e2e_abort MESSAGE
#   e2e_start [WORKDIR]         e2e_launch [WORKDIR]    e2e_wait_exit [SECONDS]
#   e2e_close (Alt+F4)          e2e_exit (File > Exit)
#   e2e_find_window, e2e_wait_window, e2e_wait_no_window NAME_REGEX
#   e2e_focus [WINDOW]          e2e_key KEY...          e2e_type TEXT
#   e2e_menu DROP_DOWN ITEM     e2e_click X Y [WINDOW]
#   e2e_drag X1 Y1 X2 Y2 [STEPS] [WINDOW]
#   e2e_screenshot FILE [WINDOW]                e2e_menu_bar_drawn FILE
#   e2e_cfg_write (stdin)       e2e_cfg_lines           e2e_cfg_value SECTION KEY
#   E2E_USER_CFG (the user's own settings file)     e2e_readonly DIR, e2e_writable DIR
#   e2e_window_text CLASS [TITLE]   e2e_wait_message_box (sets E2E_WIN, E2E_BOX_TEXT)
#   e2e_save_as TITLE_REGEX FILE_TEXT                e2e_measure_row ROW
#   e2e_focused_text CLASS [TITLE]  e2e_type_field WINDOW TEXT
#   e2e_wait_field_texts CLASS TITLE TEXT...
#   Reading pictures (regions are WxH+X+Y, colours #RRGGBB):
#   e2e_client_area FILE        e2e_plot_region FILE [TOP]
#   e2e_status_region FILE LEFT RIGHT               e2e_same_pixels FILE1 FILE2 REGION
#   e2e_settled_change BEFORE NAME REGION
#   e2e_colour_count FILE REGION COLOUR             e2e_colour_columns FILE REGION COLOUR
#   e2e_mid_crossings FILE REGION COLOUR          e2e_wait_unaggregated_shown LIVE_FILE
#   e2e_have_ocr                e2e_status_text FILE LEFT RIGHT [TOP]
#   e2e_samples_taken FILE      e2e_unaggregated_count FILE
#   e2e_note_text FILE
#   vestrel_poll SECONDS CMD... (from scripts/setup.sh)

set -u
E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$E2E_DIR/../../scripts/setup.sh"

E2E_TIMEOUT=${E2E_TIMEOUT:-20}   # seconds for any one wait
E2E_FAILS=0
E2E_CHECKS=0
E2E_PID=
E2E_WIN=
E2E_RC=
E2E_OUT=
E2E_OWN_SESSION=
E2E_READONLY=()

# e2e_init BIN_DIR: sets up display, prefix and the output folder.
e2e_init() {
    E2E_NAME=$(basename "$0" .sh)
    [[ -n ${1:-} && -f $1/vestrel.exe ]] || {
        echo "usage: $0 BUILD_BIN_DIR (the folder that holds vestrel.exe)" >&2
        exit 2
    }
    E2E_BIN=$(cd "$1" && pwd)
    E2E_EXE=$E2E_BIN/vestrel.exe
    E2E_OUT=$(dirname "$E2E_BIN")/e2e/$E2E_NAME
    rm -rf "$E2E_OUT"
    mkdir -p "$E2E_OUT" || exit 1
    trap _e2e_cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM

    export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
    if [[ -n ${VESTREL_TEST_PREFIX:-} && -n ${VESTREL_TEST_DISPLAY:-} ]]; then
        export WINEPREFIX=$VESTREL_TEST_PREFIX DISPLAY=$VESTREL_TEST_DISPLAY
    else
        echo "$E2E_NAME: no test session; starting a private one in $E2E_OUT"
        E2E_OWN_SESSION=1
        vestrel_session_start "$E2E_OUT" || e2e_abort "could not set up Xvfb and a Wine prefix"
    fi

    E2E_CFG=$WINEPREFIX/drive_c/windows/Streaming.cfg
    # Where Vestrel keeps a user's own settings when the Windows directory
    # cannot be written: %LOCALAPPDATA%\Vestrel.
    local local_app_data
    local_app_data=$(wine cmd.exe /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
    E2E_USER_DIR=$(winepath -u "$local_app_data" 2>/dev/null)/Vestrel
    E2E_USER_CFG=$E2E_USER_DIR/Streaming.cfg
    # Each case starts without a settings file; whatever the session had is
    # put back at the end.
    if [[ -e $E2E_CFG ]]; then
        mv "$E2E_CFG" "$E2E_OUT/Streaming.cfg.session"
    fi
    if [[ -e $E2E_USER_DIR ]]; then
        mv "$E2E_USER_DIR" "$E2E_OUT/Vestrel.session"
    fi
    echo "$E2E_NAME: display $DISPLAY, prefix $WINEPREFIX, output $E2E_OUT"
}

_e2e_cleanup() {
    local rc=$?
    trap - EXIT INT TERM
    if [[ -n $E2E_PID ]] && kill -0 "$E2E_PID" 2>/dev/null; then
        kill "$E2E_PID" 2>/dev/null
        vestrel_poll 5 _e2e_exited || kill -9 "$E2E_PID" 2>/dev/null
    fi
    local dir
    for dir in "${E2E_READONLY[@]}"; do
        umount "$dir" 2>/dev/null
    done
    if [[ -n ${E2E_CFG:-} ]]; then
        # The case's last settings files stay with its pictures.
        [[ -e $E2E_CFG ]] && mv "$E2E_CFG" "$E2E_OUT/Streaming.cfg"
        [[ -e $E2E_OUT/Streaming.cfg.session ]] && mv "$E2E_OUT/Streaming.cfg.session" "$E2E_CFG"
    fi
    if [[ -n ${E2E_USER_DIR:-} ]]; then
        [[ -e $E2E_USER_DIR ]] && rm -rf "$E2E_OUT/Vestrel" && mv "$E2E_USER_DIR" "$E2E_OUT/Vestrel"
        [[ -e $E2E_OUT/Vestrel.session ]] && mv "$E2E_OUT/Vestrel.session" "$E2E_USER_DIR"
    fi
    if [[ -n $E2E_OWN_SESSION ]]; then
        vestrel_session_stop
        rm -rf "$E2E_OUT/prefix" "$E2E_OUT/idle.fifo"
    fi
    ((rc == 0)) || echo "$E2E_NAME: pictures and logs in $E2E_OUT"
    exit "$rc"
}

# ---- checks -----------------------------------------------------------------

e2e_fail() {
    echo "FAIL: $*"
    E2E_FAILS=$((E2E_FAILS + 1))
}

# e2e_check DESCRIPTION COMMAND...: one check; passes when COMMAND succeeds.
e2e_check() {
    local what=$1
    shift
    E2E_CHECKS=$((E2E_CHECKS + 1))
    if "$@"; then
        echo "ok: $what"
    else
        e2e_fail "$what"
    fi
}

# e2e_expect_eq DESCRIPTION EXPECTED ACTUAL
e2e_expect_eq() {
    E2E_CHECKS=$((E2E_CHECKS + 1))
    if [[ $2 == "$3" ]]; then
        echo "ok: $1"
    else
        e2e_fail "$1: expected [$2], got [$3]"
    fi
}

# e2e_expect_lines DESCRIPTION EXPECTED ACTUAL: multi-line texts, shown as a
# diff when they differ.
e2e_expect_lines() {
    E2E_CHECKS=$((E2E_CHECKS + 1))
    if [[ $2 == "$3" ]]; then
        echo "ok: $1"
    else
        e2e_fail "$1 (diff expected actual):"
        diff -u <(printf '%s\n' "$2") <(printf '%s\n' "$3") | tail -n +3
    fi
}

# Stops the case at once; the cleanup still runs.
e2e_abort() {
    echo "FAIL: $*"
    E2E_FAILS=$((E2E_FAILS + 1))
    exit 1
}

e2e_finish() {
    if ((E2E_FAILS)); then
        echo "$E2E_NAME: $E2E_FAILS of $E2E_CHECKS checks failed"
        exit 1
    fi
    ((E2E_CHECKS)) || e2e_abort "$E2E_NAME made no checks"
    echo "$E2E_NAME: all $E2E_CHECKS checks passed"
    exit 0
}

# ---- the program and its windows -------------------------------------------

_e2e_exited() {
    ! kill -0 "$E2E_PID" 2>/dev/null
}

# e2e_find_window NAME_REGEX: prints the first visible window so named that
# belongs to the running vestrel.exe (Wine marks each window with its
# process id), so a window left over from elsewhere never counts.
e2e_find_window() {
    [[ -n $E2E_PID ]] || return 0
    # Two searches: with --pid, xdotool also lists windows that are not
    # mapped (any more).
    comm -12 <(xdotool search --onlyvisible --name "$1" 2>/dev/null | sort) \
             <(xdotool search --pid "$E2E_PID" 2>/dev/null | sort) | head -n1
}

_e2e_window_or_exit() {
    found=$(e2e_find_window "$1")
    [[ -n $found ]] || [[ -z $E2E_PID ]] || _e2e_exited
}

# e2e_wait_window NAME_REGEX [SECONDS]: prints the window id once it shows.
e2e_wait_window() {
    local found=
    vestrel_poll "${2:-$E2E_TIMEOUT}" _e2e_window_or_exit "$1"
    [[ -n $found ]] || return 1
    echo "$found"
}

_e2e_no_window() {
    [[ -z $(e2e_find_window "$1") ]]
}

# e2e_save_as TITLE_REGEX FILE_TEXT: waits for the Save As dialog of that
# title, puts the name into its field (e2e_type_field) and presses Enter
# once the field holds it. Fails when the dialog does not show or its field
# never holds the name: nothing is then saved.
e2e_save_as() {
    local dialog
    dialog=$(e2e_wait_window "$1") || return 1
    e2e_type_field "$dialog" "$2" || return 1
    e2e_focus "$dialog"
    xdotool key Return
}

# e2e_wait_no_window NAME_REGEX [SECONDS]: true once no such window shows.
e2e_wait_no_window() {
    vestrel_poll "${2:-$E2E_TIMEOUT}" _e2e_no_window "$1"
}

# e2e_launch [WORKDIR]: starts vestrel.exe ($E2E_EXE) with WORKDIR (default
# "work" in the case's output folder) as its current directory; sets E2E_PID
# and E2E_WORKDIR.
e2e_launch() {
    E2E_WORKDIR=${1:-$E2E_OUT/work}
    mkdir -p "$E2E_WORKDIR"
    (cd "$E2E_WORKDIR" && exec wine "$E2E_EXE") >>"$E2E_OUT/vestrel.log" 2>&1 &
    E2E_PID=$!
    E2E_RC=
}

# e2e_start [WORKDIR]: e2e_launch, then waits for the main window; sets
# E2E_WIN too.
e2e_start() {
    e2e_launch "$@"
    if ! E2E_WIN=$(e2e_wait_window '^Vestrel$'); then
        _e2e_exited && e2e_abort "vestrel.exe ended before showing its window"
        e2e_abort "no window named Vestrel within ${E2E_TIMEOUT}s"
    fi
}

# e2e_focus [WINDOW]: gives the X keyboard focus to the window (the main one
# by default). Wine passes keys on to whichever of its windows is active, so
# keys reach an open dialog too.
e2e_focus() {
    timeout 5 xdotool windowfocus --sync "${1:-$E2E_WIN}" >/dev/null 2>&1 || true
}

# e2e_key KEY...: xdotool key names, e.g. e2e_key alt+question Return.
e2e_key() {
    e2e_focus
    xdotool key --delay 30 "$@"
}

# e2e_type TEXT: types the text as characters.
e2e_type() {
    e2e_focus
    xdotool type --delay 30 "$1"
}

# Prints "drop-down-index item-index" of a menu item from the resource
# script, "&" ignored in the texts.
_e2e_menu_position() {
    awk -v popup="$1" -v item="$2" '
        # The text between the quotes, without "&" and trailing dots or blanks.
        function plain(s) { gsub(/&/, "", s); sub(/[ .]+$/, "", s); return s }
        function text(line) { match(line, /"[^"]*"/); return plain(substr(line, RSTART + 1, RLENGTH - 2)) }
        BEGIN { popup = plain(popup); item = plain(item) }
        $1 == "POPUP"   { p++; name = text($0); i = 0; next }
        $1 == "MENUITEM" && $2 != "SEPARATOR" {
            if (name == popup && text($0) == item) { print p - 1, i; found = 1; exit }
            i++
        }
        END { exit !found }' "$VESTREL_ROOT/resources/vestrel.rc"
}

# e2e_menu DROP_DOWN ITEM: chooses a menu item with the keyboard, the way a
# user without a mouse would: F10, Right to the drop-down, Down to open it,
# Down to the item, Return. Texts as in the menu; "&" and trailing dots may
# be left out ("Help" "About" is "&Help" "&About ...").
e2e_menu() {
    local pos popup item keys=(F10) n
    pos=$(_e2e_menu_position "$1" "$2") || e2e_abort "no menu item \"$1\" > \"$2\""
    read -r popup item <<<"$pos"
    for ((n = 0; n < popup; n++)); do keys+=(Right); done
    keys+=(Down)
    for ((n = 0; n < item; n++)); do keys+=(Down); done
    keys+=(Return)
    e2e_key "${keys[@]}"
}

# e2e_click X Y [WINDOW]: left click at window pixel X,Y.
e2e_click() {
    xdotool mousemove --window "${3:-$E2E_WIN}" "$1" "$2" click 1
}

# e2e_drag X1 Y1 X2 Y2 [STEPS] [WINDOW]: presses the left button at X1,Y1,
# moves to X2,Y2 in STEPS moves, releases it, and moves once more: a drag in
# Vestrel ends at the first move without the button, not at the release.
# The points are taken against where the window was when the drag began, so
# dragging a window by its caption goes where it should.
# The selection starts where the first move with the button down goes (one
# step past X1), and Wine merges moves that queue up. So on the main window,
# after the first move a second one goes 6 pixels down and 2 right of it,
# and the drag goes on only once that small selection's outline is drawn
# with its corner at the first move. When it is not drawn, the two moves
# came as one and the selection starts and ends at the second: releasing
# there zooms nothing (no width), and the drag is tried again, up to three
# times; after that it is a failed check and the status is 1.
e2e_drag() {
    local x1=$1 y1=$2 x2=$3 y2=$4 steps=${5:-10} win=${6:-$E2E_WIN} n X Y sx sy before try
    eval "$(xdotool getwindowgeometry --shell "$win" | grep -E '^[XY]=')"
    sx=$((x1 + (x2 - x1) / steps)) sy=$((y1 + (y2 - y1) / steps))
    for ((try = 1; ; try++)); do
        [[ $win == "$E2E_WIN" ]] && before=$(e2e_screenshot drag-before.png)
        # Each event is handled before the next one comes: input that
        # queues up while the program is busy (a move over the plot is
        # measured) reaches it merged.
        xdotool mousemove $((X + x1)) $((Y + y1))
        _e2e_main_idle
        xdotool mousedown 1
        _e2e_main_idle
        xdotool mousemove $((X + sx)) $((Y + sy))
        [[ -n ${before:-} ]] || break
        _e2e_main_idle
        xdotool mousemove $((X + sx + 2)) $((Y + sy + 6))
        vestrel_poll "$E2E_TIMEOUT" _e2e_corner_drawn "$before" "$sx" "$sy" && break
        xdotool mouseup 1
        _e2e_main_idle
        xdotool mousemove $((X + x1)) $((Y + y1))
        _e2e_main_idle
        if ((try == 3)); then
            e2e_fail "the drag's selection did not start where its first move went ($sx,$sy), three times"
            return 1
        fi
        echo "note: the drag's first move was not taken on its own; trying again"
    done
    for ((n = 2; n <= steps; n++)); do
        sleep 0.05
        xdotool mousemove $((X + x1 + (x2 - x1) * n / steps)) $((Y + y1 + (y2 - y1) * n / steps))
    done
    sleep 0.05
    xdotool mouseup 1
    sleep 0.05
    xdotool mousemove $((X + x2 + 1)) $((Y + y2))
}

# _e2e_main_idle: returns once the main window's thread has handled what was
# queued for it (window_text.exe --idle); at once when there is no main window.
_e2e_main_idle() {
    wine "$E2E_BIN/window_text.exe" --idle VESTREL Vestrel >/dev/null 2>&1 || true
}

# _e2e_corner_drawn BEFORE X Y: a picture of the main window shows the left
# edge of a selection outline going down from X,Y (window pixels): the
# pixels X,Y+1 to X,Y+4 are black, and were not all black in BEFORE.
_e2e_corner_drawn() {
    local shot edge="1x4+$2+$(($3 + 1))"
    shot=$(e2e_screenshot drag-corner.png) || return 1
    (($(e2e_colour_count "$shot" "$edge" '#000000') == 4)) || return 1
    (($(e2e_colour_count "$1" "$edge" '#000000') < 4))
}

# e2e_screenshot FILE [WINDOW]: a picture of the window (the main one by
# default) as PNG; a bare name lands in the case's output folder. Prints the
# path.
e2e_screenshot() {
    local file=$1
    [[ $file == */* ]] || file=$E2E_OUT/$file
    timeout 20 import -window "${2:-$E2E_WIN}" "$file" || return 1
    echo "$file"
}

# e2e_menu_bar_drawn FILE: true when a screenshot of the main window shows a
# menu bar: in the top 64 rows, right of the window icon, there are rows on a
# light background (the caption's is darker) that hold dark text. A blank,
# black or unpainted picture fails.
e2e_menu_bar_drawn() {
    local rows ink
    read -r rows ink < <(convert "$1" -crop 200x64+28+0 +repage -colorspace Gray -depth 8 \
        -compress none pgm:- 2>/dev/null | awk '
        { for (f = 1; f <= NF; f++) tok[n++] = $f }
        END {
            w = tok[1]; h = tok[2]; max = tok[3]; k = 4
            for (y = 0; y < h; y++) {
                light = dark = 0
                for (x = 0; x < w; x++) {
                    v = tok[k++] / max
                    if (v > 0.85) light++
                    else if (v < 0.4) dark++
                }
                if (light * 2 > w && dark) { rows++; ink += dark }
            }
            print rows + 0, ink + 0
        }')
    ((${rows:-0} >= 5 && ${ink:-0} >= 40))
}

# e2e_wait_exit [SECONDS]: waits for vestrel.exe to end; E2E_RC is its
# exit code.
e2e_wait_exit() {
    [[ -n $E2E_PID ]] || return 0
    vestrel_poll "${1:-$E2E_TIMEOUT}" _e2e_exited || return 1
    wait "$E2E_PID"
    E2E_RC=$?
    E2E_PID=
    E2E_WIN=
}

# e2e_close: the system close (Alt+F4) on the main window, then waits for the
# process to end.
e2e_close() {
    e2e_key alt+F4
    e2e_wait_exit
}

# e2e_exit: "File" > "Exit", then waits for the process to end.
e2e_exit() {
    e2e_menu File Exit
    e2e_wait_exit
}

# e2e_window_text CLASS [TITLE]: the texts of the child windows of the first
# visible window of that Win32 class (and title), one per line, as the
# program holds them (tests/e2e/window_text.cpp); fails when there is none.
e2e_window_text() {
    wine "$E2E_BIN/window_text.exe" "$@" 2>/dev/null | tr -d '\r'
    return "${PIPESTATUS[0]}"
}

# e2e_focused_text CLASS [TITLE]: the text of the control that has the
# keyboard focus in the first visible window of that class (and title), as
# the program holds it; fails when there is none.
e2e_focused_text() {
    wine "$E2E_BIN/window_text.exe" --focused "$@" 2>/dev/null | tr -d '\r'
    return "${PIPESTATUS[0]}"
}

# _e2e_field_is CLASS TITLE TEXT: the focused control holds exactly TEXT.
_e2e_field_is() {
    local got
    got=$(e2e_focused_text "$1" "$2") || return 1
    [[ $got == "$3" ]]
}

# e2e_type_field WINDOW TEXT: makes the field that has the keyboard focus in
# WINDOW (a dialog of the running program) hold TEXT in place of what it
# held, and returns once the program reads TEXT there. The whole text is
# typed first; when the field does not show it, it is cleared and typed
# again one character at a time, each until the field shows it: under load
# a key can be lost or come twice, and xdotool types a character outside the
# keyboard's map by lending it a key for a moment, which Wine can miss.
# Fails when the field never holds TEXT.
e2e_type_field() {
    local win=$1 text=$2 title class='#32770' so_far= c i try got extra
    title=$(xdotool getwindowname "$win" 2>/dev/null) || return 1
    e2e_focus "$win"
    xdotool key ctrl+a BackSpace
    xdotool type --delay 20 "$text"
    vestrel_poll 3 _e2e_field_is "$class" "$title" "$text" && return 0
    echo "note: the field of \"$title\" reads [$(e2e_focused_text "$class" "$title")]; typing [$text] again key by key"
    e2e_focus "$win"
    xdotool key ctrl+a BackSpace
    vestrel_poll 3 _e2e_field_is "$class" "$title" "" || return 1
    for ((i = 0; i < ${#text}; i++)); do
        c=${text:i:1}
        for ((try = 0; try < 3; try++)); do
            e2e_focus "$win"
            xdotool type --delay 100 "$c"
            vestrel_poll 2 _e2e_field_is "$class" "$title" "$so_far$c" && break
            got=$(e2e_focused_text "$class" "$title") || return 1
            [[ $got == "$so_far$c" ]] && break
            # A key that came twice, or another one: back to what stood.
            [[ $got == "$so_far"* ]] || return 1
            extra=$((${#got} - ${#so_far}))
            while ((extra-- > 0)); do xdotool key BackSpace; done
            vestrel_poll 2 _e2e_field_is "$class" "$title" "$so_far" || return 1
        done
        so_far+=$c
    done
    vestrel_poll 5 _e2e_field_is "$class" "$title" "$text"
}

# e2e_wait_field_texts CLASS TITLE TEXT...: waits until each TEXT stands, as
# a whole line, among the control texts of that window (e2e_window_text):
# what keys typed into a dialog have made of its fields.
e2e_wait_field_texts() {
    local class=$1 title=$2
    shift 2
    _e2e_texts_hold() {
        local texts want
        texts=$(e2e_window_text "$class" "$title") || return 1
        for want in "$@"; do
            grep -qxF -- "$want" <<<"$texts" || return 1
        done
    }
    vestrel_poll "$E2E_TIMEOUT" _e2e_texts_hold "$@"
}

# e2e_wait_message_box: waits for a message box of the running vestrel.exe
# (a window named Vestrel of the dialog class); E2E_WIN becomes it and
# E2E_BOX_TEXT its texts: the button ("OK"), then the message.
e2e_wait_message_box() {
    E2E_WIN=$(e2e_wait_window '^Vestrel$') || return 1
    E2E_BOX_TEXT=$(e2e_window_text '#32770' Vestrel)
}

# e2e_measure_row ROW: the cells after the label of a row of the
# Measurements window's table, as it shows them, one space apart.
e2e_measure_row() {
    e2e_window_text '#32770' Measurements | awk -v row="$1" '
        index($0, row "  ") == 1 { sub(row " +", ""); $1 = $1; print; exit }'
}

# ---- Streaming.cfg --------------------------------------------------------

# e2e_cfg_write: stdin becomes Streaming.cfg, with Windows line ends.
e2e_cfg_write() {
    mkdir -p "$(dirname "$E2E_CFG")"
    sed 's/\r$//; s/$/\r/' >"$E2E_CFG"
}

# e2e_cfg_lines: prints Streaming.cfg without carriage returns or blank lines.
e2e_cfg_lines() {
    [[ -f $E2E_CFG ]] || return 1
    tr -d '\r' <"$E2E_CFG" | sed '/^[[:space:]]*$/d'
}

# e2e_cfg_value SECTION KEY: prints the value of KEY in SECTION, once per
# occurrence (a key must occur once).
e2e_cfg_value() {
    e2e_cfg_lines | awk -v section="[$1]" -v key="$2" '
        /^\[/ { in_section = ($0 == section); next }
        in_section { n = index($0, "="); if (n && substr($0, 1, n - 1) == key) print substr($0, n + 1) }'
}

# e2e_readonly DIR: DIR becomes read-only behind a bind mount (as root Wine
# writes wherever it likes, permissions or not) until e2e_writable DIR or
# the case's end. Fails where mounting is not allowed.
e2e_readonly() {
    mount --bind "$1" "$1" 2>/dev/null || return 1
    E2E_READONLY+=("$1")
    mount -o remount,ro,bind "$1" 2>/dev/null || { umount "$1"; return 1; }
}

e2e_writable() {
    umount "$1"
}

# ---- reading pictures of the main window ------------------------------------
# Regions are ImageMagick geometries WxH+X+Y in picture pixels; colours are
# "#RRGGBB". The plot's frame is drawn around the whole client area, so the
# client area, and with it every position the program draws at, is found in
# the picture itself.

# e2e_client_area FILE: prints "X Y W H", where the client area lies in a
# picture of the main window: the rectangle of the plot's one-pixel black
# frame. Its top and bottom are the first and last rows that are black over
# more than half their width; its sides are the ends of the top row's black
# (traces may be drawn over the frame's sides).
e2e_client_area() {
    local w h top bottom left right
    read -r w h < <(identify -format '%w %h\n' "$1" 2>/dev/null) || return 1
    read -r top bottom < <(_e2e_black_share "$1" "1x$h!")
    [[ -n $top ]] || return 1
    read -r left right < <(_e2e_black_share "$1" "${w}x1!" "${w}x1+0+$top")
    [[ -n $left ]] && ((bottom > top + 20 && right > left + 20)) || return 1
    echo "$left $top $((right - left + 1)) $((bottom - top + 1))"
}

# First and last index of the rows (SIZE 1xH!) or columns (SIZE Wx1!) that
# are mostly pure black, in the whole picture or in the REGION given third.
_e2e_black_share() {
    convert "$1" ${3:+-crop "$3" +repage} -alpha off -fill white +opaque black -negate -colorspace Gray \
        -scale "$2" -depth 8 -compress none pgm:- 2>/dev/null | awk '
        { for (f = 1; f <= NF; f++) tok[n++] = $f }
        END {
            max = tok[3]; first = -1
            for (i = 4; i < n; i++)
                if (tok[i] > max / 2) { if (first < 0) first = i - 4; last = i - 4 }
            if (first >= 0) print first, last
        }'
}

# e2e_plot_region FILE [TOP]: prints the geometry of the client area from
# client row TOP (default 0) down; TOP 32 leaves out the status line.
e2e_plot_region() {
    local x y w h top=${2:-0}
    read -r x y w h < <(e2e_client_area "$1") || return 1
    [[ -n $h ]] || return 1
    echo "${w}x$((h - top))+$x+$((y + top))"
}

# e2e_colour_count FILE REGION COLOUR: prints how many pixels of exactly
# that colour the region holds.
e2e_colour_count() {
    convert "$1" -crop "$2" +repage -alpha off -format %c histogram:info:- 2>/dev/null |
        awk -v c="$3" 'BEGIN { c = toupper(c) }
            { for (f = 1; f <= NF; f++) if (toupper($f) == c) { n = $1 + 0; break } }
            END { print n + 0 }'
}

# e2e_colour_columns FILE REGION COLOUR: for each column of the region that
# holds the colour, prints "x ymin ymax count" (region coordinates).
e2e_colour_columns() {
    convert "$1" -crop "$2" +repage -alpha off \
        -fill 'rgb(1,2,3)' -opaque "$3" -fill black +opaque 'rgb(1,2,3)' -fill white -opaque 'rgb(1,2,3)' \
        -colorspace Gray -depth 8 -compress none pgm:- 2>/dev/null | awk '
        { for (f = 1; f <= NF; f++) tok[n++] = $f }
        END {
            w = tok[1]; h = tok[2]; k = 4
            for (y = 0; y < h; y++)
                for (x = 0; x < w; x++)
                    if (tok[k++] > 0) {
                        if (!(x in cnt)) { lo[x] = y }
                        hi[x] = y; cnt[x]++
                    }
            for (x = 0; x < w; x++) if (x in cnt) print x, lo[x], hi[x], cnt[x]
        }'
}

# e2e_mid_crossings FILE REGION COLOUR: prints how often the trace of that
# colour crosses the region's middle row from left to right. A column's
# trace stands above or below once its centre is more than a twentieth of
# the height from the middle, so noise around the middle counts once.
e2e_mid_crossings() {
    local h=${2#*x}
    h=${h%%+*}
    e2e_colour_columns "$1" "$2" "$3" | awk -v h="$h" '
        { c = ($2 + $3) / 2
          s = c < h / 2 - h / 20 ? 1 : (c > h / 2 + h / 20 ? -1 : 0)
          if (s && last && s != last) n++
          if (s) last = s }
        END { print n + 0 }'
}

# e2e_same_pixels FILE1 FILE2 REGION: true when the region is the same,
# pixel for pixel, in both pictures.
e2e_same_pixels() {
    local max
    max=$(convert "$1" "$2" -crop "$3" +repage -alpha off -compose difference -composite \
        -format '%[max]' info: 2>/dev/null) || return 2
    [[ $max == 0 ]]
}

# e2e_settled_change BEFORE NAME REGION: true once a picture of the main
# window, saved as NAME, differs from BEFORE in REGION and a second one taken
# 0.2 s later is the same there. A picture that merely differs may catch the
# window half repainted (its background filled, the traces not yet drawn).
e2e_settled_change() {
    local shot again
    shot=$(e2e_screenshot "$2") || return 1
    e2e_same_pixels "$1" "$shot" "$3" && return 1
    sleep 0.2
    again=$(e2e_screenshot "${2%.png}-again.png") || return 1
    e2e_same_pixels "$shot" "$again" "$3" || return 1
    rm -f "$again"
}

# e2e_have_ocr: true when tesseract is installed (the status line is read
# with it; scripts/setup.sh installs it).
e2e_have_ocr() {
    command -v tesseract >/dev/null 2>&1
}

# e2e_status_text FILE LEFT RIGHT [TOP]: the text tesseract reads in the
# status line (client rows TOP to TOP + 23, TOP 6 unless given) between
# client columns LEFT and RIGHT, on a picture enlarged four times. The
# dotted grid lines that cross the line are painted out first: OCR takes
# them for letters.
e2e_status_text() {
    local x y w h n gx top=${4:-6}
    local -a grid=()
    read -r x y w h < <(e2e_client_area "$1") || return 1
    [[ -n $h ]] || return 1
    for ((n = 1; n <= 9; n++)); do
        gx=$((w / 10 * n - $2))
        ((gx >= 0 && gx < $3 - $2)) && grid+=(-draw "line $gx,0 $gx,23")
    done
    convert "$1" -crop "$(($3 - $2))x24+$((x + $2))+$((y + top))" +repage -alpha off \
        -fill white "${grid[@]}" -colorspace Gray -scale 400% png:- 2>/dev/null |
        tesseract stdin stdout --psm 7 2>/dev/null | tr -d '\f'
}

# e2e_samples_taken FILE: prints the sample count of the status line, read
# from the picture: "Samples Taken:" and exactly ten digits, right-aligned
# 20 pixels from the client area's right edge. Fails when it cannot be read
# so.
e2e_samples_taken() {
    local x y w h text
    read -r x y w h < <(e2e_client_area "$1") || return 1
    [[ -n $w ]] || return 1
    text=$(e2e_status_text "$1" $((w / 2)) $((w - 4))) || return 1
    [[ $text =~ Samples\ Taken[^0-9]{0,3}([0-9]{10})([^0-9]|$) ]] || return 1
    echo $((10#${BASH_REMATCH[1]}))
}

# e2e_unaggregated_count FILE: prints the count of "Unagregated samples
# recieved: N", which ends at client x 450; fails when there is none.
e2e_unaggregated_count() {
    local text
    text=$(e2e_status_text "$1" 0 460) || return 1
    [[ $text =~ recieved[^0-9]{0,3}([0-9]+) ]] || return 1
    echo "${BASH_REMATCH[1]}"
}

# e2e_note_text FILE: the text of the status note, the row below the counts
# (drawn from client x 10 at row 30), across the client area.
e2e_note_text() {
    local x y w h
    read -r x y w h < <(e2e_client_area "$1") || return 1
    [[ -n $w ]] || return 1
    e2e_status_text "$1" 0 "$w" 26
}

# e2e_status_region FILE LEFT RIGHT: geometry of the status line (client
# rows 6 to 29) between client columns LEFT and RIGHT (RIGHT negative:
# counted from the right edge).
e2e_status_region() {
    local x y w h right=$3
    read -r x y w h < <(e2e_client_area "$1") || return 1
    [[ -n $w ]] || return 1
    ((right < 0)) && right=$((w + right))
    echo "$((right - $2))x24+$((x + $2))+$((y + 6))"
}

# e2e_wait_unaggregated_shown LIVE_FILE: after a stop, waits until the status
# line's unaggregated-count place (left of x = 460) holds clearly more black
# than it did in LIVE_FILE, a picture taken while streaming (the grid's dots
# alone are there in both), and the picture has settled: a second one taken
# 0.2 s later shows the same status lines and notes (the client area's top
# 80 rows). That picture is left as stopped.png, for reading with OCR.
e2e_wait_unaggregated_shown() {
    local region band ink x y w h
    region=$(e2e_status_region "$1" 0 460) || return 1
    read -r x y w h < <(e2e_client_area "$1") || return 1
    band="${w}x80+$x+$y"
    ink=$(e2e_colour_count "$1" "$region" '#000000')
    _e2e_unaggregated_settled() {
        local shot again
        shot=$(e2e_screenshot stopped.png) || return 1
        (($(e2e_colour_count "$shot" "$region" '#000000') > ink + 100)) || return 1
        sleep 0.2
        again=$(e2e_screenshot stopped-again.png) || return 1
        e2e_same_pixels "$shot" "$again" "$band" || return 1
        rm -f "$again"
    }
    vestrel_poll 30 _e2e_unaggregated_settled
}
