#!/bin/bash
# The Windows package holds the program, the simulated unit, the example
# settings of the unit and the note on replacing the driver, in one folder.
# $1: the build directory.
set -u
build=$1
cmake --build "$build" --target package_zip >/dev/null || { echo "package_zip did not build"; exit 1; }
zip=$(ls "$build"/vestrel-*-win64.zip 2>/dev/null | head -n1)
[[ -f $zip ]] || { echo "no vestrel-<version>-win64.zip in $build"; exit 1; }
name=$(basename "$zip" .zip)
listing=$(unzip -Z1 "$zip") || { echo "$zip is not a zip file"; exit 1; }
status=0
for f in vestrel.exe QELVIX.dll qelvix-sim.ini README.txt; do
    if grep -qx "$name/$f" <<<"$listing"; then
        echo "ok: $name/$f"
    else
        echo "missing: $name/$f"
        status=1
    fi
done
# The program inside is the 64-bit Windows one and needs no compiler DLLs.
tmp=$(mktemp -d) && trap 'rm -rf "$tmp"' EXIT
unzip -q "$zip" -d "$tmp" || exit 1
file "$tmp/$name/vestrel.exe" | grep -q 'PE32+' || { echo "vestrel.exe is not a 64-bit program"; status=1; }
if x86_64-w64-mingw32-objdump -p "$tmp/$name/vestrel.exe" | grep -iE 'DLL Name: (libgcc|libstdc|libwinpthread)'; then
    echo "vestrel.exe needs compiler DLLs"
    status=1
fi
exit $status
