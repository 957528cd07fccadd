#!/usr/bin/env bash
# Runs a Windows program with the simulated reader (customer ID 0A1B) on COMn
# of the private Wine, and ICTAG_TEST_COM=COMn in its environment:
#   with_reader.sh N LINUX_BUILD_DIR PROGRAM.exe ARGS...
# ICTAG_WINE_DIR names the Windows build directory.
set -euo pipefail
com=$1
sim=$2/sim/ictag-reader-sim
shift 2
source "$(dirname "$0")/../../scripts/wine-env"
[ -x "$sim" ] || { echo "needs the Linux build: $sim is missing (scripts/build)" >&2; exit 1; }
ictag_wine_ensure "${ICTAG_WINE_DIR:?}"
link=$(ictag_wine_port "$com")
rm -f "$link"
"$sim" --customer-id 0A1B --link "$link" >/dev/null &
pid=$!
trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  [ -L "$link" ] && break
  sleep 0.05
done
ICTAG_TEST_COM=COM$com "$ICTAG_WINE" "$@"
