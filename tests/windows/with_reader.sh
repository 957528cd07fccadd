#!/usr/bin/env bash
# Runs a Windows program with the simulated reader (customer ID 0A1B) on COMn
# of the private Wine, and ICTAG_TEST_COM=COMn in its environment:
#   with_reader.sh N LINUX_BUILD_DIR PROGRAM.exe ARGS...
# ICTAG_WINE_DIR names the Windows build directory.
set -euo pipefail
com=$1
linux_build=$2
shift 2
source "$(dirname "$0")/../../scripts/wine-env"
source "$(dirname "$0")/../../scripts/sim-env"
ictag_linux_build "$linux_build"
ictag_wine_ensure "${ICTAG_WINE_DIR:?}"
log=$(mktemp)
pid=
trap 'ictag_stop $pid; rm -f "$log"' EXIT
ictag_start_sim "$ictag_sim" "$(ictag_wine_port "$com")" "$log" --customer-id 0A1B
pid=$ictag_sim_pid
ICTAG_TEST_COM=COM$com "$ICTAG_WINE" "$@"
