#!/usr/bin/env bash
# Every option that a program's parser accepts is one that its --help lists,
# its manual page documents and (ictag) its bash completion offers, and each
# of those names an option the parser accepts:
#   parser_options.sh SOURCE-DIR OPTION-TABLE-LIB MANDIR COMPLETION ICTAG ICTAG-READER-SIM [ICTAG-DIRORA]
# The parsers' tables: for each ictag command, the getopt_long() table it
# parses with, as OptionTable.cpp (LD_PRELOAD) writes it down; for the parsers
# written by hand (ictag's options before the command, the simulated
# reader's, the dialog's) the options they compare the arguments with, read
# from their sources. Each difference is one line; the status is 1 when there
# is any. (man_options.sh and completion.sh compare --help with the manual
# pages and the completion in more detail.)
set -uo pipefail
source_dir=$1 table_lib=$2 mandir=$3 completion=$4 ictag=$5 sim=$6 dirora=${7:-}
source "$(dirname "$0")/help_text.sh"
source "$completion"
differences=0
differ() {
    echo "$*"
    differences=$((differences + 1))
}

# The options a hand-written parser compares its arguments with, sorted.
source_options() {
    grep -ohE -- '(== |strcmp\([^,]*, )"--[a-z0-9-]+"|\{"--[a-z0-9-]+",' "$@" | grep -oE -- '--[a-z0-9-]+' | sort -u
}
# The options ictag COMMAND's parser takes (ictag_table COMMAND), sorted.
ictag_table() {
    local file
    file=$(mktemp)
    # An ASan build wants its runtime first; the table's library is none.
    ICTAG_TEST_OPTION_TABLE=$file LD_PRELOAD=$table_lib ASAN_OPTIONS=${ASAN_OPTIONS:-}:verify_asan_link_order=0 \
        "$ictag" "$1" --help >/dev/null 2>&1
    sort -u "$file"
    rm -f "$file"
}
# The long options a --help text on standard input lists, with --help.
help_options() { { help_names | grep -- '^--'; echo --help; } | sort -u; }
# What the completion offers for the words given, the last being completed.
completions() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _ictag
    printf '%s\n' "${COMPREPLY[@]}" | grep -- '^--' | sort -u
}
# compare WHAT PARSER OTHER-NAME OTHER: the two sorted lists are the same.
compare() {
    local what=$1 parser=$2 where=$3 other=$4 name
    while read -r name; do
        [ -n "$name" ] && differ "$what: the parser takes $name, which $where does not name"
    done < <(comm -23 <(printf '%s\n' "$parser") <(printf '%s\n' "$other"))
    while read -r name; do
        [ -n "$name" ] && differ "$what: $where names $name, which the parser does not take"
    done < <(comm -13 <(printf '%s\n' "$parser") <(printf '%s\n' "$other"))
}
# The options a program answers outside its parser's own list: --version
# where it answers it.
with_version() {
    { cat; "$@" --version >/dev/null 2>&1 && echo --version; } | sort -u
}

help=$("$ictag" --help) || { echo "'ictag --help' failed"; exit 1; }
commands=$(ictag_commands <<<"$help")
[ -n "$commands" ] || { echo "'ictag --help' lists no commands"; exit 1; }
page=$(page_names "$mandir/ictag.1" | grep -- '^--')
all=""
for c in $commands; do
    table=$(ictag_table "$c")
    [ -n "$table" ] || { differ "ictag $c: no option table seen (does it parse with getopt_long?)"; continue; }
    all+=$table$'\n'
    compare "ictag $c" "$table" "'ictag $c --help'" "$("$ictag" "$c" --help | help_options)"
    compare "ictag $c" "$table" "the completion of 'ictag $c --'" "$(completions ictag "$c" --)"
done
# Before the command: ictag's own options.
top=$(source_options "$source_dir/cli/CommandLine.cpp")
compare "ictag" "$top" "'ictag --help'" "$(help_options <<<"$help" | with_version "$ictag")"
compare "ictag" "$top" "the completion of 'ictag --'" "$(completions ictag --)"
compare "ictag(1)" "$(printf '%s\n%s\n' "$all" "$top" | sed '/^$/d' | sort -u)" "the manual page" "$page"

sim_table=$(source_options "$source_dir/sim/SimOptions.cpp")
compare "ictag-reader-sim" "$sim_table" "'ictag-reader-sim --help'" "$("$sim" --help | help_options | with_version "$sim")"
compare "ictag-reader-sim" "$sim_table" "ictag-reader-sim(1)" "$(page_names "$mandir/ictag-reader-sim.1" | grep -- '^--')"
if [ -n "$dirora" ]; then
    dirora_table=$(source_options "$source_dir/app/qt/SerialApp.cpp")
    compare "ictag-dirora" "$dirora_table" "'ictag-dirora --help'" \
        "$("$dirora" --help | help_options | with_version "$dirora")"
    compare "ictag-dirora" "$dirora_table" "ictag-dirora(1)" "$(page_names "$mandir/ictag-dirora.1" | grep -- '^--')"
fi

[ "$differences" -eq 0 ] || { echo "$differences difference(s) between the parsers and what documents them"; exit 1; }
echo "every option the parsers take is listed, documented and completed, and no other"
