#!/bin/bash
# Builds Vestrel and runs the benchmarks under Wine on a private Xvfb with a
# throw-away prefix; each prints its own figures. Arguments name the
# benchmarks to run (sim, display, dump, export, measure, record, soak);
# none runs all but soak, as soak (an hour of streaming, simulated) takes
# some ten minutes.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

vestrel_install_missing || exit 1
vestrel_build --target sim_bench display_bench dump_bench export_bench measure_bench record_bench soak_bench || exit 1

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vestrel-bench.XXXXXX") || exit 1
cleanup() {
    local rc=$?
    trap - EXIT INT TERM HUP
    vestrel_session_stop
    rm -rf "$tmp"
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

vestrel_session_start "$tmp" || exit 1

names=("$@")
((${#names[@]})) || names=(sim display dump export measure record)
cd "$VESTREL_BUILD/bin" || exit 1
status=0
for name in "${names[@]}"; do
    vestrel_say "benchmark: $name"
    wine "${name}_bench.exe" || status=1
done
exit "$status"
