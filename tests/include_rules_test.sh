#!/bin/bash
# The program's rooms keep to their rules, and the check that says so sees a
# break of them: a small tree with known good and bad includes.
#   tests/include_rules_test.sh
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
check=$root/scripts/check_includes.sh
fail=0

if ! out=$("$check" "$root"); then
    echo "include_rules: the program breaks the rules:" >&2
    echo "$out" >&2
    fail=1
fi

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{app,device,display,measure,record,export,retrieval,numbers,spectrum}
touch "$tree"/app/state.h "$tree"/app/window.h "$tree"/device/streaming.h \
      "$tree"/display/view.h "$tree"/display/display.h "$tree"/measure/measure.h \
      "$tree"/record/record.h "$tree"/export/export.h "$tree"/retrieval/retrieval.h \
      "$tree"/numbers/numbers.h
# file|its includes
fixture=(
    'device/poll.cpp|../app/state.h streaming.h ../record/record.h'
    'display/plot.cpp|view.h ../retrieval/retrieval.h ../measure/measure.h'
    'measure/view.cpp|../display/view.h ../display/display.h ../numbers/numbers.h'
    'record/record.cpp|../app/window.h ../device/streaming.h ../export/export.h'
    'spectrum/window.cpp|../measure/measure.h ../display/view.h <windows.h>'
    'retrieval/dump.cpp|../device/streaming.h ../app/state.h missing.h'
)
expected=(
    'device/poll.cpp: includes record/record.h'
    'display/plot.cpp: includes measure/measure.h'
    'measure/view.cpp: includes display/display.h'
    'record/record.cpp: includes app/window.h'
    'record/record.cpp: includes export/export.h'
    'spectrum/window.cpp: includes measure/measure.h'
)
for entry in "${fixture[@]}"; do
    file=${entry%%|*}
    for name in ${entry#*|}; do
        if [[ $name == \<* ]]; then echo "#include $name"; else echo "#include \"$name\""; fi
    done > "$tree/$file"
done
if out=$("$check" "$tree"); then
    echo "include_rules: the check passed a tree with bad includes" >&2
    fail=1
fi
found=$(sed 's/, which.*//' <<<"$out" | sort)
want=$(printf '%s\n' "${expected[@]}" | sort)
if [[ $found != "$want" ]]; then
    echo "include_rules: the check found" >&2
    echo "$found" >&2
    echo "where the tree breaks the rules at" >&2
    echo "$want" >&2
    fail=1
fi
exit $fail
