#!/bin/bash
# The spectrum benchmark beside scipy's Welch on the same samples, in one
# run on this machine: spectrum_bench (under Wine) makes the capture, times
# Vestrel's estimate and writes the samples; scipy_welch.py times
# scipy.signal.welch on them with the same parameters.
#     bench/spectrum/side_by_side.sh [rounds] [samples]
# Installs Debian's python3-scipy when it is missing (apt; PyPI is not used).
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/setup.sh"
rounds=${1:-5}
samples=${2:-5000000}

vestrel_install_missing || exit 1
if ! /usr/bin/python3 -c 'import scipy' 2>/dev/null; then
    VESTREL_PACKAGES=(python3-scipy:/usr/lib/python3/dist-packages/scipy/__init__.py)
    vestrel_install_missing || exit 1
fi
vestrel_build --target spectrum_bench || exit 1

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

cd "$VESTREL_BUILD/bin" || exit 1
vestrel_say "benchmark: spectrum, then scipy on the same samples"
wine spectrum_bench.exe "$rounds" "$samples" "$(winepath -w "$tmp/samples.bin")" || exit 1
/usr/bin/python3 "$here/scipy_welch.py" "$tmp/samples.bin" "$samples" "$rounds"
