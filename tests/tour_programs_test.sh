#!/bin/bash
# ./run builds one target and then may show the tour: every program the tour
# starts must be among that target's files, or be Wine's own (in the
# prefix's system folder), or the tour breaks on a clone that was never
# built.   tests/tour_programs_test.sh BUILD_DIR
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?usage: $0 BUILD_DIR}
source "$root/scripts/setup.sh"

fail=0
problem() {
    echo "tour_programs: $*" >&2
    fail=1
}

grep -q 'vestrel_build --target "$VESTREL_RUN_TARGET"' "$root/run" ||
    problem "./run does not build \$VESTREL_RUN_TARGET ($VESTREL_RUN_TARGET)"
list=$build/targets/$VESTREL_RUN_TARGET.files
[[ -s $list ]] || { problem "no list of the files that $VESTREL_RUN_TARGET builds ($list)"; exit 1; }
system=${WINEPREFIX:-}/drive_c/windows/system32
[[ -n ${WINEPREFIX:-} && -d $system ]] || { problem "no Wine prefix to tell Wine's own programs (run it through ./test)"; exit 1; }

# The tour, and the files it takes its functions from; comments aside.
started=$(sed -e 's/^[[:space:]]*#.*//' "$root/scripts/tour.sh" "$root/tests/e2e/harness.sh" \
              "$root/scripts/setup.sh" |
          grep -oiE '[A-Za-z0-9_.-]+\.(exe|dll)\b' | sort -fu)
[[ -n $started ]] || problem "found no program that the tour starts"
for name in $started; do
    if grep -qixF "$name" "$list"; then
        echo "built by $VESTREL_RUN_TARGET: $name"
    elif [[ -n $(find "$system" -maxdepth 1 -iname "$name" -print -quit) ]]; then
        echo "Wine's own: $name"
    else
        problem "the tour starts $name, which ./run does not build ($VESTREL_RUN_TARGET: $(tr '\n' ' ' <"$list"))"
    fi
done
exit $fail
