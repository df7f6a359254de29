#!/bin/bash
# The Windows package holds the program and the note on its driver, and the
# simulated unit with its example settings in a folder of its own, which
# only "Vestrel (simulated unit).cmd" names: never a QELVIX.dll beside
# vestrel.exe, where it would take the instrument driver's place.
# $1: the build directory.
set -u
build=$1
cmake --build "$build" --target package_zip >/dev/null || { echo "package_zip did not build"; exit 1; }
zip=$(ls "$build"/vestrel-*-win64.zip 2>/dev/null | head -n1)
[[ -f $zip ]] || { echo "no vestrel-<version>-win64.zip in $build"; exit 1; }
name=$(basename "$zip" .zip)
listing=$(unzip -Z1 "$zip") || { echo "$zip is not a zip file"; exit 1; }
status=0
for f in vestrel.exe README.txt "Vestrel (simulated unit).cmd" "Simulated unit/QELVIX.dll" \
    "Simulated unit/qelvix-sim.ini"; do
    if grep -qx "$name/$f" <<<"$listing"; then
        echo "ok: $name/$f"
    else
        echo "missing: $name/$f"
        status=1
    fi
done
if grep -qix "$name/QELVIX.dll" <<<"$listing"; then
    echo "a QELVIX.dll beside vestrel.exe would shadow the instrument's driver"
    status=1
fi
# The program inside is the 64-bit Windows one and needs no compiler DLLs.
tmp=$(mktemp -d) && trap 'rm -rf "$tmp"' EXIT
unzip -q "$zip" -d "$tmp" || exit 1
file "$tmp/$name/vestrel.exe" | grep -q 'PE32+' || { echo "vestrel.exe is not a 64-bit program"; status=1; }
if x86_64-w64-mingw32-objdump -p "$tmp/$name/vestrel.exe" | grep -iE 'DLL Name: (libgcc|libstdc|libwinpthread)'; then
    echo "vestrel.exe needs compiler DLLs"
    status=1
fi
# The launcher names the simulated unit's folder beside itself.
grep -qF -- '"%~dp0vestrel.exe" --driver "%~dp0Simulated unit"' \
    "$tmp/$name/Vestrel (simulated unit).cmd" || { echo "the launcher does not name the simulated unit"; status=1; }
exit $status
