#!/usr/bin/env bash
# The manual pages and the programs agree on the options: every long option a
# program's --help lists (and --help and --version where the program answers
# them) is an item of its page, and every option item of a page is one the
# program lists. For ictag, the commands of 'ictag --help' are the page's
# command sections, and the options are those of all 'ictag COMMAND --help'.
#   man_options.sh MANDIR ICTAG ICTAG-READER-SIM [ICTAG-DIRORA]
# Each difference is one line naming the option, the page and where it is
# listed; the status is 1 when there is any.
set -uo pipefail
mandir=$1 ictag=$2 sim=$3 dirora=${4:-}
differences=0
differ() {
    echo "$*"
    differences=$((differences + 1))
}

source "$(dirname "$0")/help_text.sh"

# "NAME<TAB>WHERE" for each name a program's help lists, and for --help and
# --version when the program answers them with status 0.
#   program_names WHERE COMMAND...
program_names() {
    local where=$1 help
    shift
    if ! help=$("$@" --help 2>/dev/null); then
        echo "'$where --help' failed" >&2
        return 1
    fi
    { help_names <<<"$help"; echo --help; } | sed "s|\$|	'$where --help'|"
}
version_name() {
    "$@" --version >/dev/null 2>&1 && printf -- "--version\t'%s --version'\n" "$(basename "$1")"
}

# compare PAGE LISTED: LISTED holds "NAME<TAB>WHERE" lines.
compare() {
    local page=$1 listed=$2 title name where
    title="$(basename "$page" .1)(1)"
    local documented
    documented=$(page_names "$page")
    while IFS=$'\t' read -r name where; do
        grep -qxF -- "$name" <<<"$documented" || differ "$title lacks $name, which $where lists"
    done < <(sort -u -t$'\t' -k1,1 <<<"$listed")
    while read -r name; do
        [ -n "$name" ] || continue
        cut -f1 <<<"$listed" | grep -qxF -- "$name" ||
            differ "$title documents $name, which no --help of $(basename "$page" .1) lists"
    done <<<"$documented"
}

# ictag: the commands, then the options of every command.
help=$("$ictag" --help) || { echo "'ictag --help' failed"; exit 1; }
commands=$(ictag_commands <<<"$help")
[ -n "$commands" ] || { echo "'ictag --help' lists no commands"; exit 1; }
sections=$(sed -n 's/^\.SS "\{0,1\}ictag \([a-z][a-z0-9-]*\).*/\1/p' "$mandir/ictag.1" | sort -u)
for c in $commands; do
    grep -qxF "$c" <<<"$sections" || differ "ictag(1) lacks a section '.SS \"ictag $c ...\"' for the command $c"
done
for s in $sections; do
    grep -qxF "$s" <<<"$commands" || differ "ictag(1) has a section for 'ictag $s', which 'ictag --help' does not list"
done
listed=$({ help_names <<<"$help" | sed "s|\$|	'ictag --help'|"; version_name "$ictag"
    for c in $commands; do program_names "ictag $c" "$ictag" "$c"; done; })
compare "$mandir/ictag.1" "$listed"

compare "$mandir/ictag-reader-sim.1" "$(program_names ictag-reader-sim "$sim"; version_name "$sim")"
if [ -n "$dirora" ]; then
    compare "$mandir/ictag-dirora.1" "$(program_names ictag-dirora "$dirora"; version_name "$dirora")"
fi

[ "$differences" -eq 0 ] || { echo "$differences difference(s) between the manual pages and the programs"; exit 1; }
echo "the manual pages list exactly the programs' options"
