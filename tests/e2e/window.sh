#!/bin/bash
# The main window opens with its caption and menu bar; Alt+"?" and Alt+"/"
# open the About box, which OK and Cancel close; the system close ends the
# program with exit code 0.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
e2e_init "${1:-}"

e2e_start
e2e_expect_eq "caption of the main window" "Vestrel" "$(xdotool getwindowname "$E2E_WIN")"

# The window may be mapped a moment before its first paint.
shot_shows_menu_bar() {
    local file
    file=$(e2e_screenshot main.png) && e2e_menu_bar_drawn "$file"
}
e2e_check "a screenshot of the main window shows its menu bar" vestrel_poll 10 shot_shows_menu_bar

# Each row: keys that open the box, key that closes it, what closing means.
about_cases=(
    "alt+question Return OK"
    "alt+slash Escape Cancel"
)
for row in "${about_cases[@]}"; do
    read -r open_key close_key button <<<"$row"
    e2e_key "$open_key"
    about=$(e2e_wait_window '^About$')
    e2e_check "$open_key opens the About box" test -n "$about"
    [[ -n $about ]] || continue
    e2e_screenshot "about-$open_key.png" "$about" >/dev/null
    e2e_key "$close_key"
    e2e_check "$button closes the About box ($open_key)" e2e_wait_no_window '^About$'
    e2e_check "the main window stays open ($open_key)" test -n "$(e2e_find_window '^Vestrel$')"
done

e2e_menu Help About
e2e_check "Help > About opens the About box" test -n "$(e2e_wait_window '^About$')"
# The box and the command line tell the same version, the build's.
version=$(wine "$E2E_EXE" --version 2>/dev/null | tr -d '\r')
e2e_check "the About box shows the version of --version ($version)" \
    grep -qx "Vestrel Version ${version#Vestrel }" <<<"$(e2e_window_text '#32770' About)"
e2e_key Return
e2e_check "OK closes it again" e2e_wait_no_window '^About$'

e2e_check "the system close (Alt+F4) ends the program" e2e_close
e2e_expect_eq "exit code" 0 "$E2E_RC"
no_vestrel_window() {
    [[ -z $(xdotool search --onlyvisible --name '^Vestrel$' 2>/dev/null) ]]
}
e2e_check "no Vestrel window is left on the display" no_vestrel_window

e2e_finish
