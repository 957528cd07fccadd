#!/usr/bin/env bash
# The Windows build's dist/ made again, from a clone of the repository at
# another path (the work tree as it is; tests/package/clone-work-tree.sh),
# with scripts/build-windows and without the tests: both programs, README.txt,
# LICENSE.txt, the zip and the installer must be byte-identical to those of
# the Windows build of the work tree. Prints the hash of each from both.
#   reproducible.sh [WINDOWS_BUILD_DIR]   default: build-windows of this repository
# ICTAG_JOBS: parallel jobs of the build (default 6).
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
dist=$(cd "${1:-$repo/build-windows}" && pwd)/dist
[ -d "$dist" ] || { echo "FAIL: no $dist (scripts/build-windows)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
start=$SECONDS
source "$repo/tests/package/clone-work-tree.sh"
clone=$work/another/path/ictag-dirora
ictag_clone_work_tree "$repo" "$clone" || { echo "FAIL: cannot clone $repo"; exit 1; }
if ! (cd "$clone" && ICTAG_JOBS=${ICTAG_JOBS:-6} ICTAG_WINDOWS_BUILD_DIR=$clone/build-windows \
    scripts/build-windows -DBUILD_TESTING=OFF) >"$work/build.log" 2>&1; then
  tail -40 "$work/build.log"
  echo "FAIL: the Windows build of the clone failed"
  exit 1
fi
status=0
echo "sha256 of each artefact, the work tree's build and the clone's:"
for f in $(cd "$clone/build-windows/dist" && ls); do
  echo "  $(sha256sum <"$dist/$f" | cut -d' ' -f1)  $(sha256sum <"$clone/build-windows/dist/$f" | cut -d' ' -f1)  $f"
  cmp -s "$dist/$f" "$clone/build-windows/dist/$f" || { echo "FAIL: $f differs"; status=1; }
done
[ "$status" -eq 0 ] && echo "dist/ built again at another path is byte-identical ($((SECONDS - start)) s)"
exit $status
