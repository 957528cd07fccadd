#!/usr/bin/env bash
# Formats each manual page as man does for a reader, with every warning of
# groff and man on: any message fails.
#   man_warnings.sh PAGE...
set -uo pipefail
status=0
for page in "$@"; do
    messages=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    if [ -n "$messages" ]; then
        echo "$page:"
        echo "$messages"
        status=1
    fi
    # The NAME line is what apropos and whatis show: "name \- what it is".
    name=$(basename "$page" .1)
    grep -A1 '^\.SH NAME' "$page" | grep -q "^${name//-/\\\\-} \\\\- " || {
        echo "$page: the NAME section is not '${name//-/\\-} \\- ...'"
        status=1
    }
done
exit $status
