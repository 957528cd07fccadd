#!/usr/bin/env bash
# The Windows build's dist/: each program there imports only DLLs that come
# with Windows (it was linked statically); the zip holds README.txt,
# LICENSE.txt and every program of dist/, and the installer is there.
#   dist_check.sh DIST_DIR ZIP OBJDUMP
set -euo pipefail
dist=$1
zip=$2
objdump=$3
status=0
# Windows' own DLLs that the programs may use (case as in the import table
# varies: compared in lower case).
system_dlls=" kernel32.dll msvcrt.dll user32.dll gdi32.dll comctl32.dll comdlg32.dll advapi32.dll shell32.dll uxtheme.dll "
programs=()
for exe in "$dist"/*.exe; do
  [[ $exe == *-setup.exe ]] && continue  # the installer, NSIS's
  programs+=("$(basename "$exe")")
  while read -r dll; do
    if [[ "$system_dlls" != *" ${dll,,} "* ]]; then
      echo "FAIL: $(basename "$exe") imports $dll, which Windows does not have" >&2
      status=1
    fi
  done < <("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
done
[ ${#programs[@]} -gt 0 ] || { echo "FAIL: no program in $dist" >&2; exit 1; }
# The zip: README.txt and LICENSE.txt first, then the programs, then
# portable.ini, which dist/ and the installer do not have.
listing=$(cmake -E tar tf "$zip")
[ "$(head -n 2 <<<"$listing" | paste -sd' ')" = "README.txt LICENSE.txt" ] ||
  { echo "FAIL: $zip does not begin with README.txt and LICENSE.txt" >&2; status=1; }
[ "$(tail -n 1 <<<"$listing")" = portable.ini ] || { echo "FAIL: $zip does not end with portable.ini" >&2; status=1; }
[ ! -e "$dist/portable.ini" ] || { echo "FAIL: dist/ holds portable.ini" >&2; status=1; }
[ "$(sed '1,2d;$d' <<<"$listing" | sort | paste -sd' ')" = "$(printf '%s\n' "${programs[@]}" | sort | paste -sd' ')" ] ||
  { echo "FAIL: $zip holds $(paste -sd' ' <<<"$listing"), not every program of $dist" >&2; status=1; }
[ -s "$(dirname "$zip")/$(basename "$zip" -win64.zip)-setup.exe" ] || { echo "FAIL: no installer in $dist" >&2; status=1; }
exit $status
