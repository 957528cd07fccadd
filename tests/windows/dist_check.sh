#!/usr/bin/env bash
# The Windows build's dist/: each program there imports only DLLs that come
# with Windows (it was linked statically), and the zip holds README.txt and
# every program of dist/.
#   dist_check.sh DIST_DIR ZIP OBJDUMP
set -euo pipefail
dist=$1
zip=$2
objdump=$3
status=0
# Windows' own DLLs that the programs may use (case as in the import table
# varies: compared in lower case).
system_dlls=" kernel32.dll msvcrt.dll user32.dll gdi32.dll comctl32.dll comdlg32.dll advapi32.dll uxtheme.dll "
programs=()
for exe in "$dist"/*.exe; do
  programs+=("$(basename "$exe")")
  while read -r dll; do
    if [[ "$system_dlls" != *" ${dll,,} "* ]]; then
      echo "FAIL: $(basename "$exe") imports $dll, which Windows does not have" >&2
      status=1
    fi
  done < <("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
done
[ ${#programs[@]} -gt 0 ] || { echo "FAIL: no program in $dist" >&2; exit 1; }
listing=$(cmake -E tar tf "$zip")
for f in README.txt "${programs[@]}"; do
  grep -qx "$f" <<<"$listing" || { echo "FAIL: $zip lacks $f" >&2; status=1; }
done
exit $status
