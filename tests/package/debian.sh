#!/usr/bin/env bash
# The Debian packages as a release builds them, twice: two clones of the
# repository at different paths (the work tree's files as they are now; as a
# commit of their own, dated as the last one, when they differ from it) run
# scripts/package side by side. The binary package, its -dbgsym and the
# source package must come out byte-identical. One build is then checked:
# lintian on the source and the binary package (an error or a warning fails;
# every other tag is shown), what the .deb holds and depends on, its
# copyright against LICENSE, the AppStream metainfo (appstreamcli), and the
# programs unpacked into a scratch root with dpkg -x and run from there.
#   debian.sh [REPOSITORY]     default: the one this script is in
# ICTAG_JOBS: parallel jobs of each build (default 6).
set -euo pipefail
repo=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
start=$SECONDS

source "$(dirname "$0")/clone-work-tree.sh"
clones=("$work/a/ictag-dirora" "$work/second/clone/at/a/longer/path/ictag-dirora")
ictag_clone_work_tree "$repo" "${clones[@]}" || fail "cannot clone $repo"
pids=()
for clone in "${clones[@]}"; do
    (cd "$clone" && ICTAG_JOBS=${ICTAG_JOBS:-6} scripts/package >"$clone.log" 2>&1) &
    pids+=($!)
done
for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || { cat "${clones[$i]}.log"; fail "scripts/package failed in ${clones[$i]}"; }
done
echo "built twice, side by side, in $((SECONDS - start)) s"

src=${clones[0]}
a=$src/build-package b=${clones[1]}/build-package
name=$(cd "$src" && dpkg-parsechangelog -S Source)
version=$(cd "$src" && dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
deb=$a/${name}_${version}_${arch}.deb
different=0
echo "sha256 of each artefact, first and second build:"
for f in "${name}_${version}_${arch}.deb" "${name}-dbgsym_${version}_${arch}.deb" \
    "${name}_${version}.dsc" "${name}_${version}.tar.xz"; do
    [ -f "$a/$f" ] || fail "no $f"
    echo "  $(sha256sum <"$a/$f" | cut -d' ' -f1)  $(sha256sum <"$b/$f" | cut -d' ' -f1)  $f"
    cmp -s "$a/$f" "$b/$f" || { echo "FAIL: $f differs between the two builds"; different=1; }
done
[ "$different" -eq 0 ] || fail "the two builds differ"

# lintian on the source package and the binary packages.
report=$(lintian --fail-on error,warning --display-info --pedantic --tag-display-limit 0 \
    "$a/${name}_${version}_${arch}.changes" 2>&1) || { echo "$report"; fail "lintian found an error or a warning"; }
report=$(grep -v '^running with root privileges' <<<"$report" || true)
echo "lintian (source, binary; pedantic): ${report:-no tags}"

# What the .deb holds.
contents=$(dpkg-deb --contents "$deb" | awk '{ print $6 }' | sed 's|^\./|/|')
metainfo=/usr/share/metainfo/jp.example.ictag_dirora.metainfo.xml
for path in /usr/bin/ictag /usr/bin/ictag-dirora /usr/libexec/ictag-dirora/ictag-reader-sim \
    /usr/share/man/man1/ictag.1.gz /usr/share/man/man1/ictag-dirora.1.gz /usr/share/man/man1/ictag-reader-sim.1.gz \
    /usr/share/bash-completion/completions/ictag \
    /usr/share/doc/ictag-dirora/copyright /usr/share/doc/ictag-dirora/changelog.gz \
    /usr/share/doc/ictag-dirora/operator-guide.md /usr/share/doc/ictag-dirora/dialog.png \
    /usr/share/applications/ictag-dirora.desktop "$metainfo"; do
    grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
for size in 16 32 48 64 128 256; do
    grep -qxF "/usr/share/icons/hicolor/${size}x$size/apps/ictag-dirora.png" <<<"$contents" ||
        fail "the package lacks the $size px icon"
done
grep -qxF /usr/bin/ictag-reader-sim <<<"$contents" && fail "the simulator is on the search path"

# Dependencies: what the programs link, and a Japanese font for the dialog.
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libc6 libstdc++6 libqt6widgets6; do
    tr , "\n" <<<"$depends" | awk '{ print $1 }' | grep -qxF "$lib" || fail "Depends lacks $lib: $depends"
done
tr , "\n" <<<"$depends" | sed 's/^ *//' | grep -qxF "fonts-vlgothic | fonts-ipafont-gothic | fonts-noto-cjk" ||
    fail "Depends lacks the Japanese font: $depends"

root=$work/root
dpkg -x "$deb" "$root"

# The copyright file is DEP-5, with LICENSE's holder and licence text.
copyright=$root/usr/share/doc/$name/copyright
head -n 1 "$copyright" | grep -qxF "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
    fail "the copyright file is not machine-readable"
licence=$(awk '/^Files:/ { files = 1 } /^$/ { files = 0; body = 0 } /^License: Expat$/ && !files { body = 1; next }
    body { sub(/^ /, ""); if ($0 == ".") $0 = ""; print }' "$copyright")
[ "$licence" = "$(sed -n '/^Permission is hereby granted/,$p' "$src/LICENSE")" ] ||
    fail "the copyright file's licence text is not that of LICENSE"
holder=$(sed -n 's/^Copyright (c) //p' "$src/LICENSE")
grep -qxF "Copyright: $holder" "$copyright" || fail "the copyright file does not name LICENSE's '$holder'"

# The metainfo: valid, pointing at the desktop entry, with the package's version.
appstreamcli validate --no-net "$root$metainfo" || fail "appstreamcli refuses $metainfo"
grep -qF "<launchable type=\"desktop-id\">ictag-dirora.desktop</launchable>" "$root$metainfo" ||
    fail "the metainfo does not launch the desktop entry"
grep -qF "<release version=\"$version\"" "$root$metainfo" || fail "the metainfo's release is not $version"

# The programs run from the scratch root: --version with the copyright and
# the licence, an image of a form.
notice="$(grep '^Copyright (c) ' "$src/LICENSE")
License: MIT"
[ "$("$root/usr/bin/ictag" --version)" = "ictag $version
$notice" ] || fail "ictag --version from the package: $("$root/usr/bin/ictag" --version)"
[ "$("$root/usr/libexec/ictag-dirora/ictag-reader-sim" --version)" = "ictag-reader-sim $version
$notice" ] || fail "ictag-reader-sim --version from the package"
[ "$("$root/usr/bin/ictag-dirora" --version)" = "ictag-dirora $version
$notice" ] || fail "ictag-dirora --version from the package"
form=(--customer-id 0A1B --url 'http://tag.example.jp/?CI=[CI]' --popup 'ようこそ')
image=$("$root/usr/bin/ictag" image "${form[@]}") || fail "ictag image from the package failed"
[ "$(wc -l <<<"$image")" -eq 16 ] || fail "ictag image printed $(wc -l <<<"$image") lines"
# The customer ID went into the URL: "CI=0A1B" in the image's bytes.
grep -q "$(printf 'CI=0A1B' | od -An -tx1 | tr -d ' \n' | tr a-f A-F)" <<<"$(tr -d '\n' <<<"$image")" ||
    fail "the image lacks the customer ID in its URL"

# The installed completion and manual pages are the ones bash and man read.
bash -c "source '$root/usr/share/bash-completion/completions/ictag' && complete -p ictag" | grep -q _ictag ||
    fail "the installed completion does not complete ictag"
for page in "$root"/usr/share/man/man1/*.1.gz; do
    man -l "$page" 2>&1 >/dev/null | grep . && fail "man cannot read $page"
done
echo "$(basename "$deb") and its source package: built twice alike, lintian clean, run from a scratch root ($((SECONDS - start)) s)"
