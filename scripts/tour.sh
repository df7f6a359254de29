#!/bin/bash
# The tour: Vestrel's whole road, driven only through its window, as a user
# would: keys, the Channel, Trigger and Sampling dialogs, the menu and a
# mouse drag. It opens the simulated unit, switches channels A to D on, sets
# a trigger and the sampling, streams a few seconds, stops (the dump is
# written), zooms into a stretch, resets the display, opens the Measurements
# window, puts a cursor pair on the plot, exports the capture through the
# Save As dialog, opens the Spectrum window, shows the plot's scale over a
# second run with channel A past its range, and exits.
#
#     scripts/tour.sh [BIN_DIR]      (BIN_DIR: the folder of vestrel.exe,
#                                     build/bin by default)
#
# After each step a picture of the window goes to vestrel-tour/ in the
# current directory, and one line tells what the step showed. Vestrel writes
# streamingdump.txt (about 610 MB) into its working directory, the current
# directory, as it does at every stop. The tour runs on a private Xvfb with a
# throw-away Wine prefix, both removed at the end; under ./test it uses the
# test session's (VESTREL_TEST_DISPLAY and VESTREL_TEST_PREFIX) and puts any
# Streaming.cfg it finds there back afterwards. It exits non-zero, naming
# the step, when a step does not show what it should.
set -u
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/e2e/harness.sh"

say() {
    printf 'vestrel tour: %s\n' "$*"
}

bin=${1:-$VESTREL_BUILD/bin}
if [[ ! -f $bin/vestrel.exe ]]; then
    say "no vestrel.exe in $bin: build it first (./run or ./test build it)" >&2
    exit 2
fi
E2E_NAME=tour
E2E_BIN=$(cd "$bin" && pwd)
E2E_EXE=$E2E_BIN/vestrel.exe
workdir=$PWD
out=$workdir/vestrel-tour
dump=$workdir/streamingdump.txt
mkdir -p "$out" || exit 1
rm -f "$out"/[0-9][0-9]-*.png "$out"/failed-*.png "$out"/unpainted-*.png "$out"/Streaming.cfg "$out"/vestrel.log
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vestrel-tour.XXXXXX") || exit 1
E2E_OUT=$tmp
own_session=
cfg=

cleanup() {
    local rc=$?
    trap - EXIT INT TERM HUP
    if [[ -n $E2E_PID ]] && kill -0 "$E2E_PID" 2>/dev/null; then
        kill "$E2E_PID" 2>/dev/null
        vestrel_poll 5 _e2e_exited || kill -9 "$E2E_PID" 2>/dev/null
    fi
    if [[ -n $cfg ]]; then
        rm -f "$cfg"
        [[ -e $tmp/Streaming.cfg.before ]] && mv "$tmp/Streaming.cfg.before" "$cfg"
    fi
    ((rc == 0)) || [[ ! -s $tmp/vestrel.log ]] || cp "$tmp/vestrel.log" "$out/vestrel.log"
    [[ -n $own_session ]] && vestrel_session_stop
    rm -rf "$tmp"
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

step_no=0
step_name=set-up

# fail MESSAGE: ends the tour, naming the step; keeps a picture of what the
# window showed then.
fail() {
    local shot
    printf 'vestrel tour: step %d (%s) failed: %s\n' "$step_no" "$step_name" "$*" >&2
    if [[ -n $E2E_WIN ]]; then
        shot=$out/failed-step-$step_no.png
        e2e_screenshot "$shot" >/dev/null 2>&1 && say "the window as it was: $shot" >&2
    fi
    exit 1
}

step() {
    step_no=$((step_no + 1))
    step_name=$1
}

# account TEXT: the step's one line.
account() {
    printf '%2d  %-8s %s\n' "$step_no" "$step_name" "$*"
}

# picture NAME [WINDOW]: the window after this step, as NN-NAME.png.
pictures=()
picture() {
    local file
    file=$(printf '%s/%02d-%s.png' "$out" "$step_no" "$1")
    e2e_screenshot "$file" "${2:-$E2E_WIN}" >/dev/null || fail "could not take a picture of the window"
    pictures+=("$file")
    shot=$file
}

# painted_picture NAME WINDOW: the picture of a window that has just
# changed size, once it is painted (mostly light, not the black of a window
# grown but not yet drawn).
painted_picture() {
    local file=$tmp/painted.png
    # Without a window manager the X window of the main one, clicked last,
    # lies over it: raised for its picture.
    xdotool windowraise "$2" 2>/dev/null
    light() {
        e2e_screenshot "$file" "$1" >/dev/null &&
            awk -v m="$(convert "$file" -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null)" \
                'BEGIN { exit !(m > 0.5) }'
    }
    vestrel_poll 10 light "$2" || { cp "$file" "$out/unpainted-$1.png"; fail "the $1 window was not painted within 10 s"; }
    picture "$1" "$2"
    cp "$file" "$shot"
}

now() {
    date +%s%N
}

# seconds_since T0: elapsed seconds, one decimal.
seconds_since() {
    awk -v d=$(($(now) - $1)) 'BEGIN { printf "%.1f", d / 1e9 }'
}

# group N: 1234567 as 1,234,567.
group() {
    sed ':a; s/\B[0-9]\{3\}\>/,&/; ta' <<<"$1"
}

# ---- set-up ----------------------------------------------------------------

export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
if [[ -n ${VESTREL_TEST_DISPLAY:-} && -n ${VESTREL_TEST_PREFIX:-} ]]; then
    export DISPLAY=$VESTREL_TEST_DISPLAY WINEPREFIX=$VESTREL_TEST_PREFIX
else
    say "setting up a private X display and a throw-away Wine prefix"
    own_session=1
    vestrel_session_start "$tmp" >/dev/null 2>&1 ||
        fail "could not start Xvfb and make a Wine prefix: $(tail -n 3 "$tmp/session.log" 2>/dev/null)"
fi
# The tour starts without settings, as a first run does.
cfg=$WINEPREFIX/drive_c/windows/Streaming.cfg
[[ -e $cfg ]] && mv "$cfg" "$tmp/Streaming.cfg.before"
e2e_have_ocr || say "tesseract is not installed: the counts cannot be read from the window (scripts/setup.sh installs it)"
say "display $DISPLAY; Vestrel's working directory $workdir"
[[ -e $dump ]] && say "the stop will overwrite $dump"

# Reads the status line's sample count of a picture into $taken.
read_taken() {
    taken=
    e2e_have_ocr || return 0
    taken=$(e2e_samples_taken "$1") || fail "could not read \"Samples Taken\" in the status line of $1"
}

taken_text() {
    if [[ -n $taken ]]; then echo "Samples Taken: $(printf %010d "$taken")"; else echo "the count was not read"; fi
}

# ---- 1: the window ------------------------------------------------------------
step window
(cd "$workdir" && exec wine "$E2E_EXE") >>"$tmp/vestrel.log" 2>&1 &
E2E_PID=$!
E2E_WIN=$(e2e_wait_window '^Vestrel$' 60) || fail "no window named Vestrel appeared within 60 s"
painted() {
    local file=$tmp/first.png
    e2e_screenshot "$file" >/dev/null && e2e_menu_bar_drawn "$file" && e2e_client_area "$file" >/dev/null
}
vestrel_poll 20 painted || fail "the window was not painted: no menu bar and plot frame"
picture window
window_shot=$shot
read -r cx cy cw ch < <(e2e_client_area "$shot")
whole="${cw}x${ch}+$cx+$cy"
read_taken "$shot"
[[ -z $taken || $taken == 0 ]] || fail "the count reads $taken before anything ran"
account "the window is up, plot ${cw} x ${ch} pixels; $(taken_text)"

# ---- 2: open the unit ----------------------------------------------------------
step open
e2e_key o
picture open
_e2e_exited && fail "Vestrel ended"
account "\"o\": the simulated unit is open (nothing on screen shows it until a run starts)"

# dialog KEY TITLE TEXTS KEYS...: opens a settings dialog with KEY, sends
# KEYS, waits until its controls read TEXTS (a |-separated list of the
# texts the keys make), takes its picture and accepts it with Enter.
dialog() {
    local key=$1 title=$2 window
    local -a texts
    IFS='|' read -r -a texts <<<"$3"
    shift 3
    e2e_key "$key"
    window=$(e2e_wait_window "^$title\$") || fail "\"$key\" did not open the $title dialog"
    e2e_focus "$window"
    xdotool key --delay 30 "$@"
    e2e_wait_field_texts '#32770' "$title" "${texts[@]}" ||
        fail "the $title dialog's controls do not read ${texts[*]}: $(e2e_window_text '#32770' "$title" | tr '\n' ' ')"
    picture "$step_name-dialog" "$window"
    e2e_focus "$window"
    xdotool key Return
    e2e_wait_no_window "^$title\$" || fail "the $title dialog did not close on Enter"
}
down6="Down Down Down Down Down Down"

# ---- 3 to 5: the settings dialogs ------------------------------------------------
# In each dialog the focus starts on OK; Tab goes on to Cancel and then
# through the controls in their order.
step channels
# Range A, coupling A, range B, range C, range D: "Off" six down is "1V".
# shellcheck disable=SC2086
dialog c "Channel Setting" "1V|DC" Tab Tab $down6 Tab Tab $down6 Tab $down6 Tab $down6
account "Channel dialog (\"c\"): A, B, C and D on the 1V range, DC coupled; OK with Enter"

step trigger
# Source "ChA" (second item), direction "Rising", threshold, delay.
dialog t "Tigger" "ChA|Rising|450|0" Tab Tab Up Up Up Up Down Tab Up Tab 4 5 0 Tab 0
account "Trigger dialog (\"t\"): channel A, rising through 450 mV, no delay; OK"

step sampling
# Numerator, denominator, interval, number of samples, units ("Micro" is
# the second item; the list starts without a selection).
dialog s "Sample Info" "1|1000|2|1000000|Micro" Tab Tab 1 Tab 1 0 0 0 Tab 2 Tab 1 0 0 0 0 0 0 Tab Down Up Up Up Down
account "Sampling dialog (\"s\"): 2 us per sample, 1000 samples per point (a plot 2 s wide), 1,000,000 samples kept; OK"

# colours SHOT REGION: prints the pixel counts of A, B, C, D and the
# trigger mark.
colours() {
    convert "$1" -crop "$2" +repage -alpha off -format %c histogram:info:- 2>/dev/null | awk '
        { for (f = 1; f <= NF; f++) n[toupper($f)] = $1 + 0 }
        END { printf "%d %d %d %d %d\n", n["#FF0000"], n["#00FF00"], n["#0000FF"], n["#EE00EE"], n["#CCBBAA"] }'
}
# The plot below the status line, and a band of columns at 60 to 65 % of
# its width: the traces fill the plot from the right.
plot=$(e2e_plot_region "$window_shot" 32)
band="$((cw / 20))x$((ch - 32))+$((cx + cw * 3 / 5))+$((cy + 32))"
left_band="$((cw / 50))x$((ch - 32))+$((cx + 2))+$((cy + 32))"

# ---- 6: start ------------------------------------------------------------------------
step start
t_start=$(now)
e2e_key space
# A picture with the four traces and the trigger mark where they begin: the
# mark is in sight for the plot's 2 s after the trigger.
live=
four_traces_and_mark() {
    local file=$tmp/live.png a b c d mark
    e2e_screenshot "$file" >/dev/null || return 1
    read -r a b c d mark < <(colours "$file" "$plot")
    ((a > 0 && b > 0 && c > 0 && d > 0 && mark > 0)) || return 1
    live=$file
}
vestrel_poll 10 four_traces_and_mark ||
    fail "no picture with the four traces and the trigger mark within 10 s of space"
live_at=$(seconds_since "$t_start")
picture streaming
cp "$live" "$shot"
read_taken "$shot"
[[ -z $taken || $taken -gt 0 ]] || fail "the count reads 0 while traces show"
first_taken=$taken
# Then, in pictures of their own, the traces scroll on past a third of the
# plot: the run goes on after the trigger.
past_a_third() {
    local file=$tmp/third.png a b c d mark
    e2e_screenshot "$file" >/dev/null || return 1
    read -r a b c d mark < <(colours "$file" "$band")
    ((a + b + c + d > 0))
}
vestrel_poll 10 past_a_third || fail "the traces did not reach a third of the way into the plot within 10 s"
third_at=$(seconds_since "$t_start")
account "space: a run; after ${live_at} s red, green, blue and magenta traces scroll in from the right, the trigger mark stands where they begin; past a third of the plot after ${third_at} s; $(taken_text)"

# ---- 7: stream a few seconds ---------------------------------------------------------
step stream
full_for_3s() {
    local file=$tmp/full.png a b c d mark
    (($(now) - t_start >= 3000000000)) || return 1
    e2e_screenshot "$file" >/dev/null || return 1
    read -r a b c d mark < <(colours "$file" "$left_band")
    ((a + b + c + d > 0)) || return 1
    full=$file
}
full=
vestrel_poll 15 full_for_3s || fail "after 3 s the traces did not fill the plot"
streamed=$(seconds_since "$t_start")
picture streamed
cp "$full" "$shot"
read_taken "$shot"
if [[ -n $taken ]]; then
    ((taken > first_taken)) || fail "the count did not grow: $first_taken, then $taken"
fi
account "streamed ${streamed} s; the traces fill the plot; $(taken_text)"

# ---- 8: stop -------------------------------------------------------------------------------
step stop
rm -f "$dump"
unaggregated=$(e2e_status_region "$shot" 0 460)
ink=$(e2e_colour_count "$shot" "$unaggregated" '#000000')
t_stop=$(now)
e2e_key space
file_done=
shows_unaggregated() {
    local file=$tmp/stopped.png
    [[ -n $file_done || ! -f $dump ]] || { [[ $(stat -c %s "$dump") == "$full_size" ]] && file_done=$(now); }
    e2e_screenshot "$file" >/dev/null || return 1
    (($(e2e_colour_count "$file" "$unaggregated" '#000000') > ink + 100)) || return 1
    # Only a settled picture: the same status lines 0.2 s later.
    sleep 0.2
    e2e_screenshot "$tmp/stopped-again.png" >/dev/null || return 1
    e2e_same_pixels "$file" "$tmp/stopped-again.png" "$status_band"
}
status_band="${cw}x80+$cx+$cy"
# The size the file has once written: 5,000,003 lines, the data lines 120
# characters and CR LF; the first three and the last come to 185 bytes.
full_size=$((4999999 * 122 + 185))
vestrel_poll 60 shows_unaggregated || fail "the status line did not show the unaggregated count within 60 s of space"
stop_took=$(awk -v d=$(($(now) - t_stop)) 'BEGIN { printf "%.1f", d / 1e9 }')
picture stopped
cp "$tmp/stopped.png" "$shot"
[[ -f $dump ]] || fail "no streamingdump.txt in $workdir"
size=$(stat -c %s "$dump")
lines=$(wc -l <"$dump")
((lines == 5000003)) || fail "streamingdump.txt has $lines lines, not 5,000,003"
received=
if e2e_have_ocr; then
    received=$(e2e_unaggregated_count "$shot") || fail "could not read \"Unagregated samples recieved\" in the status line"
    ((received == 1000000)) || fail "the status line reads $received unaggregated samples, not the 1,000,000 kept"
fi
[[ -n $file_done ]] && file_took=$(awk -v d=$((file_done - t_stop)) 'BEGIN { printf "%.1f", d / 1e9 }')
account "space: stopped; streamingdump.txt $(group "$size") bytes, $(group "$lines") lines, complete ${file_took:+${file_took} s and }on screen ${stop_took} s after the key; status line: ${received:+Unagregated samples recieved: $received}"

# changed_from BEFORE: a settled picture ($changed) whose plot differs from
# BEFORE.
changed_from() {
    changed=$tmp/changed.png
    e2e_settled_change "$1" "$changed" "$plot"
}

# share_changed A B: the share of the plot's pixels that differ, in percent.
share_changed() {
    local n
    n=$(compare -metric AE "$1" "$2" null: 2>&1 >/dev/null | awk '{ print $1 + 0 }')
    awk -v n="$n" -v w="$cw" -v h="$ch" 'BEGIN { printf "%d", n * 100 / (w * h) }'
}

# zoom: a drag from a quarter of the plot's width to the middle.
zoom() {
    e2e_drag $((cx + cw / 4)) $((cy + ch / 2)) $((cx + cw / 2)) $((cy + ch / 2)) 8 ||
        fail "the drag's selection did not start where its first move went"
}

# periods SHOT: how often channel C's triangle crosses the middle.
periods() {
    e2e_mid_crossings "$1" "$whole" '#0000FF'
}

# ---- 9: zoom ---------------------------------------------------------------------------------
step zoom
stopped=$shot
zoom
vestrel_poll 15 changed_from "$stopped" || fail "the drag across the plot did not change the picture"
picture zoomed
cp "$changed" "$shot"
zoomed=$shot
account "a drag from 1/4 to 1/2 of the plot's width: that stretch fills the plot; $(share_changed "$stopped" "$zoomed") % of its pixels changed, channel C crosses the middle $(periods "$zoomed") times instead of $(periods "$stopped")"

# ---- 10: reset ---------------------------------------------------------------------------------
step reset
e2e_menu Streaming "Reset Display Data"
vestrel_poll 15 changed_from "$zoomed" || fail "Reset Display Data did not change the zoomed picture"
picture reset
cp "$changed" "$shot"
reset=$shot
account "Streaming > Reset Display Data: the capture from its start at 1000 samples per point; C crosses the middle $(periods "$reset") times"

# ---- 11, 12: zoom and reset once more ------------------------------------------------------------
step zoom
zoom
vestrel_poll 15 changed_from "$reset" || fail "the second drag did not change the picture"
picture zoomed-again
cp "$changed" "$shot"
# The stopped plot's points begin where the run's did, the reset plot's
# where the capture does, so the same drag across each covers samples up to a
# point apart: the same stretch to the eye, not pixel for pixel.
first_periods=$(periods "$zoomed")
again_periods=$(periods "$shot")
((again_periods - first_periods <= 2 && first_periods - again_periods <= 2)) ||
    fail "the same drag across the reset plot shows $again_periods crossings of C's middle, the first zoom $first_periods"
account "the same drag across the reset plot: the same stretch, C crosses the middle $again_periods times ($first_periods before)"

step reset
e2e_menu Streaming "Reset Display Data"
vestrel_poll 15 changed_from "$shot" || fail "the second Reset Display Data did not change the picture"
picture reset-again
cp "$changed" "$shot"
e2e_same_pixels "$reset" "$shot" "$whole" || fail "the second Reset Display Data shows a different picture than the first"
account "Reset Display Data again: the same picture as the first reset, pixel for pixel"

# ---- 13: the Measurements window ------------------------------------------------------------
step measure
e2e_key m
measure_window=$(e2e_wait_window '^Measurements$') || fail "\"m\" did not open the Measurements window"
measured() {
    [[ $(e2e_measure_row Freq) == Hz* ]]
}
vestrel_poll 20 measured || fail "the Measurements window showed no measures within 20 s"
painted_picture measurements "$measure_window"
row() {
    e2e_measure_row "$1" | cut -d' ' -f2-
}
read -r fa fb fc fd <<<"$(row Freq)"
account "\"m\": the Measurements window: $(e2e_window_text '#32770' Measurements | head -n 1 | sed 's/ *$//'); Freq (Hz) A ${fa:-none}, B ${fb:-none}, C ${fc:-none}, D ${fd:-none}"

# ---- 14: a cursor pair ----------------------------------------------------------------------
step cursors
e2e_focus
for at in 3 7; do
    xdotool mousemove --window "$E2E_WIN" $((cx + cw * at / 10)) $((cy + ch / 2)) click 3
    sleep 0.05
done
has_dt() {
    [[ -n $(e2e_measure_row dt) ]]
}
vestrel_poll 10 has_dt || fail "two right clicks on the plot gave no cursor pair in the Measurements window"
cursor_lines() {
    e2e_screenshot "$tmp/cursors.png" >/dev/null &&
        (($(e2e_colour_count "$tmp/cursors.png" "$plot" '#FF8C00') > 0 &&
          $(e2e_colour_count "$tmp/cursors.png" "$plot" '#009696') > 0))
}
vestrel_poll 10 cursor_lines || fail "the cursor lines are not drawn over the plot"
picture cursors
cp "$tmp/cursors.png" "$shot"
painted_picture cursors-measurements "$measure_window"
account "two right clicks at 3/10 and 7/10 of the plot: an orange and a teal line; dt $(row dt) s, 1/dt $(row 1/dt) Hz"

# ---- 15: an export through Save As ----------------------------------------------------------
step export
export_file=$tmp/tour-export.csv
e2e_key e
e2e_save_as '^Export Capture$' "$(winepath -w "$export_file" 2>/dev/null)" || fail "\"e\" did not open the Save As dialog"
t_export=$(now)
exported() {
    [[ -s $export_file ]] && e2e_wait_no_window '^Export Capture$' 1
}
vestrel_poll 120 exported || fail "the export did not appear within 120 s"
export_took=$(seconds_since "$t_export")
# The line under the counts then says where the samples went.
note_shown() {
    e2e_screenshot "$tmp/exported.png" >/dev/null && ! e2e_same_pixels "$tmp/cursors.png" "$tmp/exported.png" "$whole"
}
vestrel_poll 10 note_shown || fail "the window did not change after the export"
picture export
cp "$tmp/exported.png" "$shot"
export_lines=$(wc -l <"$export_file")
((export_lines == 1000001)) || fail "the export holds $export_lines lines, not a header and 1,000,000 samples"
account "\"e\" and Save As: $(group "$(stat -c %s "$export_file")") bytes, $(group "$export_lines") lines (a header and every sample of A to D) in ${export_took} s"
rm -f "$export_file"

# ---- 16: the Spectrum window ---------------------------------------------------------------
step spectrum
e2e_key f
spectrum_window=$(e2e_wait_window '^Spectrum$') || fail "\"f\" did not open the Spectrum window"
spectrum_row() {
    e2e_window_text '#32770' Spectrum | awk -v row="$1" '
        index($0, row "  ") == 1 { sub(row " +", ""); $1 = $1; print; exit }' | cut -d' ' -f2-
}
estimated() {
    [[ -n $(spectrum_row 'Noise floor') ]]
}
vestrel_poll 60 estimated || fail "the Spectrum window showed no figures within 60 s"
painted_picture spectrum "$spectrum_window"
read -r pa pb pc pd <<<"$(spectrum_row 'Peak frequency')"
account "\"f\": the Spectrum window: $(e2e_window_text '#32770' Spectrum | grep -m1 ' samples$' | sed 's/ *$//'); peak (Hz) A ${pa:-none}, B ${pb:-none}, C ${pc:-none}, D ${pd:-none}"
xdotool windowfocus --sync "$spectrum_window" 2>/dev/null
xdotool key --delay 30 Escape
spectrum_closed() {
    [[ -z $(e2e_find_window '^Spectrum$') ]]
}
vestrel_poll 10 spectrum_closed || fail "Esc did not close the Spectrum window"

# ---- 17: the scale, with a channel past its range ---------------------------------------------
# A on the 200 mV range: the unit's own signal on A swings up to 850 mV.
step scale
dialog c "Channel Setting" "200mV|DC" Tab Tab Up Up
rm -f "$dump"
t_start=$(now)
e2e_key space
# The new run begins with an empty plot, then fills it from the right.
left_band_empty() {
    local a b c d mark
    e2e_screenshot "$tmp/restart.png" >/dev/null || return 1
    read -r a b c d mark < <(colours "$tmp/restart.png" "$left_band")
    ((a + b + c + d == 0))
}
vestrel_poll 10 left_band_empty || fail "space did not start a second run"
vestrel_poll 10 past_a_third || fail "the second run's traces did not reach a third of the way into the plot within 10 s"
e2e_key space
# A's trace now covers the status line: the stop shows in the dump, written
# whole, and a picture that has settled.
stopped_again() {
    [[ -f $dump && $(stat -c %s "$dump") == "$full_size" ]] || return 1
    e2e_screenshot "$tmp/stopped2.png" >/dev/null || return 1
    sleep 0.2
    e2e_screenshot "$tmp/stopped2-again.png" >/dev/null &&
        e2e_same_pixels "$tmp/stopped2.png" "$tmp/stopped2-again.png" "$whole"
}
vestrel_poll 60 stopped_again || fail "the second run did not stop and write its dump within 60 s of space"
e2e_key g
scale_shown() {
    e2e_screenshot "$tmp/scale.png" >/dev/null && ! e2e_same_pixels "$tmp/stopped2.png" "$tmp/scale.png" "$whole" &&
        sleep 0.2 && e2e_screenshot "$tmp/scale-again.png" >/dev/null &&
        e2e_same_pixels "$tmp/scale.png" "$tmp/scale-again.png" "$whole"
}
vestrel_poll 10 scale_shown || fail "\"g\" did not show the scale"
picture scale
cp "$tmp/scale.png" "$shot"
# The legend's row as a reader finds it: one OVER, after A's entry (the
# traces that cross the row read as strokes between the entries).
legend=
if e2e_have_ocr; then
    legend=$(convert "$shot" -crop "$((cw - 2))x24+$((cx + 1))+$((cy + ch - 38))" +repage -alpha off \
        -fill black +opaque white -colorspace Gray -scale 400% png:- 2>/dev/null |
        tesseract stdin stdout --psm 7 2>/dev/null | tr -d ' \f')
    grep -q 'OVER' <<<"$legend" || fail "the scale tags no channel OVER: $legend"
    grep -q 'OVER.*OVER' <<<"$legend" && fail "a channel inside its range is tagged OVER: $legend"
    grep -q 'A[^B]*OVER' <<<"$legend" || fail "OVER does not follow A's entry: $legend"
fi
account "\"g\": the scale over the plot: each channel's range and volts in its colour, the time per division and at each grid line; A, on 200 mV, is tagged OVER and red ticks mark where it reached full scale"
# Back as the tour found them: the scale off, A on 1 V.
e2e_key g
dialog c "Channel Setting" "1V|DC" Tab Tab Down Down

# ---- 18: exit ----------------------------------------------------------------------------------------
step exit
e2e_menu File Exit
e2e_wait_exit 30 || fail "File > Exit did not end Vestrel within 30 s"
((E2E_RC == 0)) || fail "Vestrel ended with exit code $E2E_RC"
[[ -f $cfg ]] || fail "no Streaming.cfg was written"
cp "$cfg" "$out/Streaming.cfg"
settings=$(tr -d '\r' <"$cfg" | awk '/^\[/ { s = $0; next } { print s $0 }')
for key in '[TriggerSettings]Enabled=1' '[TriggerSettings]Channel=0' '[TriggerSettings]Direction=0' \
           '[TriggerSettings]Threshold=450' '[ChannelSettings]Enabled0=1' '[ChannelSettings]Range0=6' \
           '[ChannelSettings]Enabled1=1' '[ChannelSettings]Range1=6' '[ChannelSettings]Enabled2=1' \
           '[ChannelSettings]Range2=6' '[ChannelSettings]Enabled3=1' '[ChannelSettings]Range3=6' \
           '[SampleSettings]Interval=2' '[SampleSettings]Units=3' '[SampleSettings]NoOfSample=1000000' \
           '[SampleSettings]Denominator=1000'; do
    grep -qxF "$key" <<<"$settings" || fail "Streaming.cfg does not hold $key"
done
account "File > Exit: Vestrel ended (exit code 0) and saved the dialogs' choices in Streaming.cfg"

echo
say "pictures, one per step:"
printf '    %s\n' "${pictures[@]}"
say "settings as saved: $out/Streaming.cfg"
say "dump: $dump ($(group "$size") bytes; Vestrel writes it at every stop; remove it with: rm '$dump')"
