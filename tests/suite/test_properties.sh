#!/usr/bin/env bash
# Every test that ctest lists runs as the suite means it to:
#   test_properties.sh BUILD-DIR [CTEST]
# Reads `ctest --show-only=json-v1` of the tree and fails, naming each test
# and what it lacks, when a test has
#   - no TIMEOUT;
#   - in its ENVIRONMENT (the last entry of each name, as the test sees it)
#     no HOME, XDG_DATA_HOME, XDG_CONFIG_HOME or XDG_RUNTIME_DIR inside the
#     build tree, or an ICTAG_FAST that is not the empty one;
#   - no label `realtime` although it runs in real time: a program of
#     tests/integration (real programs on pseudo-terminals), the serial port's
#     tests on pseudo-terminals (serial_port_tests), the Qt dialog's tests
#     (app_dialog_tests), or a script that drives the programs against
#     the simulated reader or the Windows programs under Wine (the .sh of
#     tests/sim, tests/app and tests/windows, but the check of dist/);
#   - the label `realtime` although it is one of the documents' tests, whose
#     failure is that of a document and never of the clock.
set -euo pipefail
build=$(cd "$1" && pwd -P)
ctest=${2:-ctest}
json=$("$ctest" --test-dir "$build" --show-only=json-v1)
problems=$(jq -r --arg build "$build/" '
  def prop($p): [.properties[]? | select(.name == $p) | .value] | first;
  def env: reduce ((prop("ENVIRONMENT") // [])[] | capture("^(?<k>[A-Za-z_][A-Za-z0-9_]*)=(?<v>.*)$"))
             as $e ({}; .[$e.k] = $e.v);
  def realtime_command:
    any(.command[]?; test("(/tests/integration/[^/]+|/serial_port_tests|/app_dialog_tests|/tests/(sim|app|app/[^/]+|windows)/[^/]+\\.sh)$")
                     and (test("/dist_check\\.sh$") | not));
  .tests[]
  | . as $t
  | ($t | env) as $env
  | ((prop("LABELS") // []) | index("realtime") != null) as $labelled
  | [ (if prop("TIMEOUT") == null then "no TIMEOUT" else empty end),
      ( "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"
        | . as $k | ($env[$k] // "<unset>") as $v
        | if (($v + "/") | startswith($build)) then empty else "\($k) is \($v), not a folder of the build tree" end ),
      ( ($env.ICTAG_FAST // "<unset>") as $v | if $v == "" then empty else "ICTAG_FAST is \($v), not the empty one" end ),
      ( if ($t | realtime_command) and ($labelled | not) then "no label realtime, although it runs in real time"
        elif ($t.name | startswith("docs_")) and $labelled then "the label realtime, although a document does not fail by the clock"
        else empty end ) ]
  | select(length > 0)
  | "\($t.name): \(join("; "))"
' <<<"$json")
count=$(jq '.tests | length' <<<"$json")
[ "$count" -gt 0 ] || { echo "ctest lists no tests in $build"; exit 1; }
if [ -n "$problems" ]; then
  printf '%s\n' "$problems"
  echo "$(wc -l <<<"$problems") of $count tests lack what every test runs with"
  exit 1
fi
echo "all $count tests have a time-out, the suite's own folders, ICTAG_FAST cleared and their labels"
