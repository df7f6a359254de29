#!/bin/bash
# Each room of the program may include the headers of the rooms below it
# only. Lists every include that breaks the rules; status 1 when any does.
#   scripts/check_includes.sh [ROOT]
set -u
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}

# Headers every room may include: the program-wide state, text and ids.
base="app/state.h app/text.h resources/resource.h"
capability="numbers writer device retrieval display/view.h"
# room: what it may use besides itself and the base (a room, or one header)
declare -A may=(
    [numbers]=""
    [writer]="numbers"
    [device]="numbers writer"
    [settings]="numbers device"
    [retrieval]="numbers writer device"
    [display]="numbers writer device retrieval"
    [export]="$capability"
    [measure]="$capability"
    [record]="$capability"
    [spectrum]="$capability"
    [axes]="$capability"
)

allowed() { # allowed ROOM HEADER
    local header=$2 entry
    [[ ${header%%/*} == "$1" ]] && return 0
    for entry in $base ${may[$1]}; do
        [[ $header == "$entry" || $header == "$entry"/* ]] && return 0
    done
    return 1
}

status=0
for room in "${!may[@]}"; do
    [[ -d $root/$room ]] || continue
    while IFS= read -r file; do
        dir=$(dirname "${file#"$root"/}")
        while IFS= read -r name; do
            # The header as a path from the root, as the compiler finds it
            # beside the including file.
            header=$(realpath -m --relative-to="$root" "$root/$dir/$name")
            [[ -e $root/$header ]] || continue      # generated or the system's
            if ! allowed "$room" "$header"; then
                echo "${file#"$root"/}: includes $header, which $room/ may not use"
                status=1
            fi
        done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
    done < <(find "$root/$room" -type f \( -name '*.cpp' -o -name '*.h' \))
done
exit $status
