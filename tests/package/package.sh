#!/usr/bin/env bash
# Builds the Debian package from a build tree, checks what it holds and its
# dependencies, unpacks it into a scratch root with dpkg -x and runs the
# programs from there, and runs lintian on it: any error fails.
#   package.sh BUILD-DIR VERSION
set -euo pipefail
build=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "cpack failed"
    exit 1
fi
deb=$work/out/ictag-dirora_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$work/out"; echo "no $(basename "$deb")"; exit 1; }

fail() { echo "$*"; exit 1; }

# What it holds.
contents=$(dpkg-deb --contents "$deb" | awk '{ print $6 }' | sed 's|^\./|/|')
for path in /usr/bin/ictag /usr/bin/ictag-dirora /usr/libexec/ictag-dirora/ictag-reader-sim \
    /usr/share/man/man1/ictag.1.gz /usr/share/man/man1/ictag-dirora.1.gz /usr/share/man/man1/ictag-reader-sim.1.gz \
    /usr/share/bash-completion/completions/ictag \
    /usr/share/doc/ictag-dirora/copyright /usr/share/doc/ictag-dirora/changelog.gz \
    /usr/share/applications/ictag-dirora.desktop \
    /usr/share/icons/hicolor/16x16/apps/ictag-dirora.png /usr/share/icons/hicolor/32x32/apps/ictag-dirora.png; do
    grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
grep -qxF /usr/bin/ictag-reader-sim <<<"$contents" && fail "the simulator is on the search path"

# Dependencies computed from the programs' libraries.
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libc6 libstdc++6 libqt6widgets6; do
    tr , "\n" <<<"$depends" | awk '{ print $1 }' | grep -qxF "$lib" || fail "Depends lacks $lib: $depends"
done

# The programs run from a scratch root.
root=$work/root
dpkg -x "$deb" "$root"
[ "$("$root/usr/bin/ictag" --version | head -n 1)" = "ictag $version" ] || fail "ictag --version from the package: $("$root/usr/bin/ictag" --version)"
[ "$("$root/usr/bin/ictag-dirora" --version)" = "ictag-dirora $version" ] || fail "ictag-dirora --version from the package"
"$root/usr/libexec/ictag-dirora/ictag-reader-sim" --help >/dev/null || fail "ictag-reader-sim --help from the package"
form=(--customer-id 0A1B --url 'http://tag.example.jp/?CI=[CI]' --popup 'ようこそ')
image=$("$root/usr/bin/ictag" image "${form[@]}") || fail "ictag image from the package failed"
[ "$image" = "$("$build/cli/ictag" image "${form[@]}")" ] || fail "ictag image from the package differs from the build's"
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

# lintian: errors fail, the rest is shown.
report=$(lintian --fail-on error --display-info --tag-display-limit 0 "$deb" 2>&1) || {
    echo "$report"
    fail "lintian found errors"
}
[ -z "$report" ] || echo "$report"
echo "$(basename "$deb") builds, installs into a scratch root, runs and passes lintian"
