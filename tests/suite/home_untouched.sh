#!/usr/bin/env bash
# No test reads or writes the user's files, whatever the shell that runs
# ctest has set: the dialog's tests and the runs over many cards (the tests
# that keep day logs and settings) run through ctest with HOME an empty
# folder, no XDG folders and ICTAG_FAST=1, and must pass and leave the
# folder empty.
#   home_untouched.sh BUILD-DIR [CTEST-OPTIONS...]
set -uo pipefail
build=$1
shift
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
tests='^(DialogModel|DialogBudget|DialogTexts|CardRun|RecordRun|RecordRows|BulkOnLine|CardLog|CommandRun)\.|^app_dialog_tests$'
status=0
env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_RUNTIME_DIR HOME="$home" ICTAG_FAST=1 \
  ctest --test-dir "$build" --output-on-failure -R "$tests" "$@" >"$home.log" 2>&1 || status=1
if [ "$status" -ne 0 ]; then
  cat "$home.log"
  echo "home_untouched: tests failed with HOME=$home and ICTAG_FAST=1 in the caller's environment"
fi
count=$(grep -c ' Test  *#' "$home.log")
rm -f "$home.log"
if [ -n "$(ls -A "$home")" ]; then
  echo "home_untouched: the tests wrote into the caller's HOME:"
  (cd "$home" && find . -mindepth 1 | sed 's/^/  /')
  status=1
fi
[ "$status" -eq 0 ] && echo "home_untouched: $count tests passed with an empty HOME and ICTAG_FAST=1, and left it empty"
exit $status
