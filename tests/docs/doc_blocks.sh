#!/usr/bin/env bash
# Runs the shell blocks of README.md and docs/*.md as a reader would type
# them, and checks that they work as written:
#   doc_blocks.sh SOURCE-DIR BUILD-DIR [FILE.md[:K]...]
#   doc_blocks.sh --list SOURCE-DIR [FILE.md...]
# FILE.md:K runs block K (counted from 1, fenced blocks of any language) of
# FILE.md alone, in a scratch directory of its own that holds the `file`
# blocks before it (below); FILE.md all of its blocks in order. --list prints
# "FILE.md:K<TAB>LINE" for each block that a run would run or fail (and not
# skip or pass over): what the build makes one ctest test of.
#
# A fenced block is taken by its language:
#   sh, bash    a script: run with bash -e -o pipefail; it must exit 0
#   console     a transcript: each "$ " line is a command (a line ending in
#               "\" goes on on the next), the lines after it are what it
#               shows (standard output and error together); every command
#               must exit 0 and show exactly that. A line "..." stands for
#               any lines, "..." inside a line for any text.
#   anything else (text, csv, ini, ...) is not run; a block without a
#   language is refused, so that no command slips by untested.
# A comment on the line before the fence (blank lines between allowed)
# says more, clauses separated by ";":
#   <!-- doctest: skip REASON -->   not run (a display, an operator, minutes,
#                                   root); the reason is printed
#   <!-- doctest: reader OPTIONS --> a simulated reader with OPTIONS stands
#                                   for the reader of the machine:
#                                   ICTAG_PORTS names it (without this
#                                   clause, ICTAG_PORTS names no device)
#   <!-- doctest: exit N -->        the (last) command exits N
#   <!-- doctest: file NAME -->     the block is not run but written to NAME
#                                   for the blocks after it
# A block needs nothing that a block before it has run: the blocks of one
# document run in order in one scratch directory of their own, which holds
# `build` (the build directory) and the `file` blocks and has a home of its
# own; `ictag` is on PATH, as an installed package puts it. Each block is
# one line of the output: ran, skipped with its reason, or FAIL with the
# first line that differs; the status is 1 when a block failed.
set -uo pipefail
list=
if [ "${1:-}" = --list ]; then
  list=1
  shift
fi
source_dir=$(cd "$1" && pwd)
shift
if [ -z "$list" ]; then
  build_dir=$(cd "$1" && pwd)
  shift
fi
cd "$source_dir"
if [ $# -gt 0 ]; then
  documents=("$@")
else
  documents=(README.md docs/*.md)
fi
# ictag_stop: ends a simulated reader and waits for its exit (a zombie that
# nobody reaps yet counts as ended).
source "$source_dir/scripts/sim-env"
if [ -z "$list" ]; then
  sim=$build_dir/sim/ictag-reader-sim
  for program in "$build_dir/cli/ictag" "$sim"; do
    [ -x "$program" ] || { echo "doc_blocks: $program is missing (scripts/build)" >&2; exit 1; }
  done
fi

work=$(mktemp -d)
reader_pid=
cleanup() {
  [ -z "$reader_pid" ] || ictag_stop "$reader_pid"
  # A block that failed before it ended its own simulated reader leaves it
  # running in its scratch directory: found there by its process ID.
  local cwd pid
  for cwd in /proc/[0-9]*/cwd; do
    pid=${cwd#/proc/} pid=${pid%/cwd}
    [[ $(readlink "$cwd" 2>/dev/null) == "$work"/* ]] || continue
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = ictag-reader-si ] && kill "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/bin"
[ -n "$list" ] || ln -s "$build_dir/cli/ictag" "$work/bin/ictag"
export PATH="$work/bin:$PATH" LC_ALL=C.UTF-8

# Splits a document into its fenced blocks: for block k, $dir/k.meta holds
# its first line's number, its language and its marker, $dir/k.body its
# lines (the fence's indentation taken off).
split_blocks() {
  awk -v dir="$2" '
    !in_block && /^[ \t]*<!-- doctest:.*-->[ \t]*$/ {
      marker = $0
      sub(/^[ \t]*<!-- doctest:[ \t]*/, "", marker)
      sub(/[ \t]*-->[ \t]*$/, "", marker)
      next
    }
    !in_block && /^[ \t]*```/ {
      indent = $0; sub(/```.*/, "", indent)
      lang = $0; sub(/^[ \t]*```[ \t]*/, "", lang); sub(/[ \t].*/, "", lang)
      k++; in_block = 1
      printf "%d\t%s\t%s\n", NR + 1, (lang == "" ? "-" : lang), marker > (dir "/" k ".meta")
      printf "" > (dir "/" k ".body")
      marker = ""
      next
    }
    in_block && /^[ \t]*```[ \t]*$/ { in_block = 0; close(dir "/" k ".body"); next }
    in_block {
      line = $0
      if (substr(line, 1, length(indent)) == indent) line = substr(line, length(indent) + 1)
      print line >> (dir "/" k ".body")
      next
    }
    /^[ \t]*$/ { next }
    { marker = "" }
  ' "$1"
}

# start_reader OPTIONS...: the simulated reader in the background, linked
# as ./machine-reader (a block may start one of its own as ./reader);
# $reader_pid is its process ID. Says what went wrong when it fails.
start_reader() {
  rm -f machine-reader
  reader_pid=$("$sim" --link "$PWD/machine-reader" --background "$@" 2>"$work/reader.err") || {
    echo "the simulated reader did not start: $(cat "$work/reader.err")" >"$work/reader.fail"
    reader_pid=
    return 1
  }
}
stop_reader() {
  [ -n "$reader_pid" ] || return 0
  ictag_stop "$reader_pid"
  reader_pid=
}

# matches EXPECTED ACTUAL: the lines of file ACTUAL are those of EXPECTED,
# "..." as above. When they are not, $first_difference says where they part:
# the furthest any way of matching got.
matches() {
  local -a want got
  mapfile -t want <"$1"
  # A terminal shows a line that ends in CR LF as one that ends in LF.
  mapfile -t got < <(sed 's/\r$//' "$2")
  far_i=-1 far_j=0
  match_from 0 0 && return 0
  local shown="the output ends there"
  [ "$far_j" -ge "${#got[@]}" ] || shown="line $((far_j + 1)) is: ${got[far_j]}"
  if [ "$far_i" -lt "${#want[@]}" ]; then
    first_difference="line $((far_i + 1)) of the document's output is: ${want[far_i]}"$'\n'"    but the command's $shown"
  else
    first_difference="the document's output ends after line ${#want[@]}, but the command's $shown"
  fi
  return 1
}
# A mismatch at document line $1 and output line $2: kept when it is the
# furthest into the document so far.
note_mismatch() {
  if [ "$1" -gt "$far_i" ] || { [ "$1" -eq "$far_i" ] && [ "$2" -gt "$far_j" ]; }; then
    far_i=$1 far_j=$2
  fi
}
match_from() {
  local i=$1 j=$2
  while [ "$i" -lt "${#want[@]}" ]; do
    if [ "${want[i]}" = "..." ]; then
      local k
      for ((k = j; k <= ${#got[@]}; k++)); do
        match_from $((i + 1)) "$k" && return 0
      done
      return 1
    fi
    if [ "$j" -ge "${#got[@]}" ] || ! line_matches "${want[i]}" "${got[j]}"; then
      note_mismatch "$i" "$j"
      return 1
    fi
    i=$((i + 1)) j=$((j + 1))
  done
  [ "$j" -eq "${#got[@]}" ] || { note_mismatch "$i" "$j"; return 1; }
}
line_matches() {
  local pattern="" rest=$1
  while [[ $rest == *...* ]]; do
    pattern+=$(glob_literal "${rest%%...*}")'*'
    rest=${rest#*...}
  done
  pattern+=$(glob_literal "$rest")
  [[ $2 == $pattern ]]
}
# glob_literal TEXT: TEXT as a pattern that matches only itself (every
# character but letters and digits after a backslash).
glob_literal() {
  sed 's/[^[:alnum:]]/\\&/g' <<<"$1"
}

# console_script BODY OUT: a script that runs each command of the transcript
# BODY, keeping command k's output in OUT/k.out and its status in OUT/k.rc,
# and the expected output in OUT/k.want.
console_script() {
  local body=$1 out=$2 k=0 command="" line
  {
    echo "cd $(printf %q "$PWD")"
    while IFS= read -r line || [ -n "$line" ]; do
      if [ -n "$command" ]; then
        command+=$'\n'"$line"
        [[ $line == *\\ ]] && continue
        printf '{ %s\n} >%s/%d.out 2>&1 </dev/null; echo $? >%s/%d.rc\n' "$command" "$out" "$k" "$out" "$k"
        command=""
      elif [[ $line == '$ '* ]]; then
        k=$((k + 1))
        : >"$out/$k.want"
        command=${line#'$ '}
        [[ $line == *\\ ]] && continue
        printf '{ %s\n} >%s/%d.out 2>&1 </dev/null; echo $? >%s/%d.rc\n' "$command" "$out" "$k" "$out" "$k"
        command=""
      elif [ "$k" -gt 0 ]; then
        printf '%s\n' "$line" >>"$out/$k.want"
      fi
    done <"$body"
  } >"$out/script"
  echo "$k" >"$out/count"
}

ran=0 skipped=0 failed=0
report_fail() {
  echo "FAIL $where: $1"
  failed=$((failed + 1))
}

for selected in "${documents[@]}"; do
  document=$selected only=
  if [[ $selected =~ ^(.*):([0-9]+)$ ]]; then
    document=${BASH_REMATCH[1]} only=${BASH_REMATCH[2]}
  fi
  [ -f "$document" ] || { echo "doc_blocks: no document $document" >&2; exit 1; }
  name=${document//\//_}${only:+_$only}
  blocks=$work/blocks-$name
  scratch=$work/scratch-$name
  mkdir -p "$blocks" "$scratch"
  [ -n "$list" ] || ln -s "$build_dir" "$scratch/build"
  mkdir "$scratch/home"
  split_blocks "$document" "$blocks"
  k=0
  while [ -e "$blocks/$((k + 1)).meta" ]; do
    k=$((k + 1))
    [ -z "$only" ] || [ "$k" -le "$only" ] || break
    IFS=$'\t' read -r first lang marker <"$blocks/$k.meta"
    where="$document:$first ($lang)"
    skip="" reader="" want_rc=0 file="" have_reader="" bad=""
    IFS=';' read -ra clauses <<<"$marker"
    for clause in "${clauses[@]}"; do
      clause=$(sed 's/^ *//; s/ *$//' <<<"$clause")
      case $clause in
        "") ;;
        skip\ *) skip=${clause#skip } ;;
        reader) have_reader=1 ;;
        reader\ *) have_reader=1 reader=${clause#reader } ;;
        exit\ *) want_rc=${clause#exit } ;;
        file\ *) file=${clause#file } ;;
        *) bad="unknown doctest clause '$clause'" ;;
      esac
    done
    if [ -z "$bad" ] && [ -n "$file" ]; then
      [ -n "$list" ] || cp "$blocks/$k.body" "$scratch/$file"
      [ -n "$list$only" ] || echo "file $where: written to $file"
      continue
    fi
    if [ -z "$bad" ]; then
      case $lang in
        sh | bash | shell | console) ;;
        -) bad="a block without a language (sh, console, text, ...)" ;;
        *) continue ;;
      esac
    fi
    if [ -z "$bad" ] && [ -n "$skip" ]; then
      [ -n "$list$only" ] && continue
      echo "skipped $where: $skip"
      skipped=$((skipped + 1))
      continue
    fi
    # Blocks before the one asked for: only their files.
    [ -z "$only" ] || [ "$k" -eq "$only" ] || continue
    if [ -n "$list" ]; then
      printf '%s:%d\t%d\n' "$document" "$k" "$first"
      continue
    fi
    if [ -n "$bad" ]; then
      report_fail "$bad"
      continue
    fi
    if [ -n "$skip" ]; then
      echo "skipped $where: $skip"
      skipped=$((skipped + 1))
      continue
    fi
    cd "$scratch"
    # HOME too is the scratch directory's: what a block installs or keeps
    # per user (~/.local, ~/.config) stays there.
    export ICTAG_PORTS="$scratch/no-reader" HOME="$scratch/home"
    unset XDG_CONFIG_HOME XDG_DATA_HOME
    if [ -n "$have_reader" ]; then
      # shellcheck disable=SC2086 # the options are words
      if ! start_reader $reader; then
        report_fail "$(cat "$work/reader.fail")"
        cd "$source_dir"
        continue
      fi
      export ICTAG_PORTS="$scratch/machine-reader"
    fi
    start=$SECONDS
    if [ "$lang" = console ]; then
      out=$work/out-$name-$k
      mkdir -p "$out"
      console_script "$blocks/$k.body" "$out"
      timeout 180 bash "$out/script" >/dev/null 2>&1
      count=$(cat "$out/count")
      problems=""
      for ((c = 1; c <= count; c++)); do
        rc=$(cat "$out/$c.rc" 2>/dev/null || echo "none (timed out)")
        expect=0
        [ "$c" -lt "$count" ] || expect=$want_rc
        command=$(sed -n "$(grep -n '^\$ ' "$blocks/$k.body" | sed -n "${c}p" | cut -d: -f1)p" "$blocks/$k.body")
        if [ "$rc" != "$expect" ]; then
          problems+=$'\n'"  '$command' exited $rc, not $expect"
        fi
        if ! matches "$out/$c.want" "$out/$c.out"; then
          problems+=$'\n'"  '$command' showed other lines: $first_difference"
        fi
      done
      if [ -n "$problems" ]; then
        report_fail "$problems"
      else
        echo "ran $where: $count command$([ "$count" = 1 ] || echo s), output as shown ($((SECONDS - start)) s)"
        ran=$((ran + 1))
      fi
    else
      timeout 180 bash -e -o pipefail "$blocks/$k.body" >"$work/block.out" 2>&1 </dev/null
      rc=$?
      if [ "$rc" != "$want_rc" ]; then
        report_fail "exited $rc, not $want_rc; it showed:"$'\n'"$(sed 's/^/  /' "$work/block.out")"
      else
        echo "ran $where: exit $rc ($((SECONDS - start)) s)"
        ran=$((ran + 1))
      fi
    fi
    stop_reader
    cd "$source_dir"
  done
done
[ -n "$list" ] && exit 0
echo "$((ran + skipped + failed)) shell blocks: $ran ran as written, $skipped skipped, $failed failed"
[ "$failed" = 0 ]
