#!/usr/bin/env bash
# The installer of dist/ in a fresh Wine prefix of its own: installed
# silently (/S), it puts the programs, README.txt, LICENSE.txt and the
# uninstaller into %LOCALAPPDATA%\Programs\ICTag Dirora, the Start-menu
# entries (the dialog, the console, README.txt, the log folder), App Paths
# for both programs, the install folder at the end of the user's PATH, and
# the Apps & features entry (HKCU ...\Uninstall); a new console in another
# folder runs `ictag --version`, and the installed dialog finds the
# simulated reader on COM1. While that dialog runs, neither the installer nor
# the uninstaller changes anything: silent, each ends with exit status 2;
# interactive, each asks to close the program (a picture of each box is left
# in WORK_DIR) and Cancel ends it with 2. Once the dialog has ended on
# Escape, uninstalled silently, every file and entry it installed is gone
# and the PATH is again what it was, while the user's settings
# (HKCU\Software\ictag) and a log the user wrote into the folder stay. Both
# file lists are printed.
#   installer.sh SETUP_EXE LINUX_BUILD_DIR WORK_DIR
set -euo pipefail
setup=$1
linux_build=$2
dir=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/wine-env"
source "$here/../../scripts/sim-env"
ictag_who=installer
ictag_linux_build "$linux_build"

# A fresh prefix: nothing of an earlier run or of the other tests in it.
rm -rf "$dir"
mkdir -p "$dir"
ictag_wine_start "$dir"
# No wineserver that stays: "wineserver -w" then waits for the prefix's last
# program (the uninstaller runs as a copy of itself that outlives its start).
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
work=$dir/work
mkdir -p "$work"
pids=()
cleanup() {
  [ -s "$work/dialog.pid" ] && kill "$(cat "$work/dialog.pid")" 2>/dev/null || true
  ictag_stop "${pids[@]}"  # the simulated reader is no child of ours: wait for it too
  wait 2>/dev/null || true
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  if [ -n "${DISPLAY:-}" ] && command -v import >/dev/null; then import -window root "$dir/failed.png" 2>/dev/null || true; fi
  for log in "$work"/*.log; do [ -s "$log" ] && { echo "--- $log" >&2; tail -20 "$log" >&2; }; done
  exit 1
}
until_true() {
  local seconds=$1 what=$2
  shift 2
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt $end ] || fail "after ${seconds} s still not: $what"
    sleep 0.1
  done
}

user=$WINEPREFIX/drive_c/users/$(id -un)
install_dir=$user/AppData/Local/Programs/ICTag\ Dirora
menu_dir=$user/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/ICTag\ Dirora
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\ictag-dirora'
# Everything under the user's folder, the prefix's registry aside.
files() { (cd "$user" && find . -type f | sort); }
has_key() { ictag_wine reg query "$1" >/dev/null 2>&1; }

# The user's PATH before: what the uninstall must give back, to the letter.
path_before='C:\tools;%USERPROFILE%\bin'
ictag_wine reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$path_before" /f >/dev/null
user_path() { ictag_wine reg query 'HKCU\Environment' /v Path 2>/dev/null | tr -d '\r' | sed -n 's/^ *Path *REG_[A-Z_]* *//p'; }

files >"$work/before"
ictag_wine "$(winepath_of "$setup")" /S || fail "the silent install failed ($?)"
wineserver -w
files >"$work/after-install"
installed=$(comm -13 "$work/before" "$work/after-install")
echo "installed:"
sed 's/^/  /' <<<"$installed"
for f in ictag.exe ictag-dirora.exe README.txt LICENSE.txt uninstall.exe; do
  [ -f "$install_dir/$f" ] || fail "the install lacks $f"
done
for f in "ICTag Dirora.lnk" "ICTag Dirora コマンドライン (ictag).lnk" "README.lnk" "ログ フォルダー.lnk"; do
  [ -f "$menu_dir/$f" ] || fail "the Start menu lacks $f"
done
[ -z "$(comm -13 "$work/before" "$work/after-install" | grep -v -e '^\./AppData/Local/Programs/ICTag Dirora/' \
  -e '^\./AppData/Roaming/Microsoft/Windows/Start Menu/Programs/ICTag Dirora/')" ] ||
  fail "the install wrote elsewhere too"
registry=$(ictag_wine reg query "$uninstall_key" | tr -d '\r') || fail "no Apps & features entry $uninstall_key"
echo "$registry" | sed 's/^/  /'
for value in DisplayName DisplayVersion UninstallString QuietUninstallString InstallLocation; do
  grep -q "^ *$value " <<<"$registry" || fail "the Apps & features entry lacks $value"
done
version=$(sed -n 's/^ *DisplayVersion *REG_SZ *//p' <<<"$registry")
size=$(sed -n 's/^ *EstimatedSize *REG_DWORD *//p' <<<"$registry")
installed_kib=$(du -sk --apparent-size "$install_dir" | cut -f1)
[ $((size)) -gt $((installed_kib / 2)) ] && [ $((size)) -le $((installed_kib + 64)) ] ||
  fail "EstimatedSize is $((size)) KiB for $installed_kib KiB installed"
install_dir_w=$(sed -n 's/^ *InstallLocation *REG_SZ *//p' <<<"$registry")
[ "$(user_path)" = "$path_before;$install_dir_w" ] || fail "the install left PATH as: $(user_path)"
for program in ictag.exe ictag-dirora.exe; do
  app=$(ictag_wine reg query "HKCU\Software\Microsoft\Windows\CurrentVersion\App Paths\\$program" /ve 2>/dev/null |
    tr -d '\r') || fail "no App Paths entry for $program"
  grep -qF "$install_dir_w\\$program" <<<"$app" || fail "the App Paths entry of $program says: $app"
done
# A new console in another folder finds ictag by the PATH.
out=$(ictag_wine cmd /c 'cd /d C:\windows && ictag --version' 2>&1 | tr -d '\r') ||
  fail "ictag --version in C:\windows failed: $out"
[ "$(head -n 1 <<<"$out")" = "ictag $version" ] || fail "ictag --version in a new console in C:\windows says: $out"
echo "a new console in C:\windows: $(head -n 1 <<<"$out")"

# The installed programs: ictag.exe --version, the dialog on the simulated
# reader, started in the install folder as its Start-menu entry starts it.
out=$(ictag_wine "$install_dir/ictag.exe" --version | tr -d '\r') || fail "the installed ictag.exe --version failed"
[ "$(head -n 1 <<<"$out")" = "ictag $version" ] || fail "the installed ictag.exe --version says: $out"
grep -qx "License: MIT" <<<"$out" || fail "the installed ictag.exe --version names no licence: $out"
ictag_start_xvfb "$work" 1024x768x24 || exit 1
pids+=($!)
ictag_start_sim "$ictag_sim" "$work/reader" "$work/sim.log" --customer-id 0A1B || exit 1
pids+=("$ictag_sim_pid")
ln -sfn "$(readlink -f "$work/reader")" "$(ictag_wine_port 1)"
# start_dialog FOLDER LOG: FOLDER's dialog started there, as its Start-menu
# entry starts it; its process id in dialog.pid, its exit status in
# dialog.rc once it has ended.
start_dialog() {
  (
    rc=0
    cd "$1"
    ICTAG_FOUND_FILE="Z:${work//\//\\}\\found" "$ICTAG_WINE" ./ictag-dirora.exe >"$work/$2" 2>&1 &
    echo "$!" >"$work/dialog.pid"
    wait "$!" || rc=$?
    echo "$rc" >"$work/dialog.rc"
  ) &
  pids+=($!)
}
start_dialog "$install_dir" dialog.log
ictag_wait_found "$work/found" || fail "the installed dialog did not find the reader on COM1"
grep -qx $'0A1B\r\\?' "$work/found" || fail "the installed dialog shows customer ID $(cat "$work/found")"

# While the dialog runs: nothing is installed over it nor removed under it.
sums() { (cd "$install_dir" && find . -type f | sort | xargs -d '\n' sha256sum); }
sums >"$work/sums-running"
ictag_wine reg export 'HKCU\Software\Microsoft\Windows\CurrentVersion' "$(winepath_of "$work/keys-running.reg")" /y \
  >/dev/null 2>&1
unchanged() {
  sums | cmp -s - "$work/sums-running" || fail "$1 changed the installed files"
  rm -f "$work/keys-now.reg"
  ictag_wine reg export 'HKCU\Software\Microsoft\Windows\CurrentVersion' "$(winepath_of "$work/keys-now.reg")" /y \
    >/dev/null 2>&1
  cmp -s "$work/keys-now.reg" "$work/keys-running.reg" || fail "$1 changed the registry entries"
  [ "$(user_path)" = "$path_before;$install_dir_w" ] || fail "$1 changed PATH: $(user_path)"
  [ ! -s "$work/dialog.rc" ] || fail "$1 ended the dialog"
}
rc=0
ictag_wine "$(winepath_of "$setup")" /S || rc=$?
echo "silent install with the dialog open: exit status $rc"
[ "$rc" = 2 ] || fail "the silent install with the dialog open ended with $rc, not 2"
unchanged "the silent install with the dialog open"
# The uninstaller, run where it lies (_?=) so that its status is its own.
# _?= takes the rest of the command line as it stands, unquoted, as a
# batch file gives it.
in_place() {
  printf '@"%s\\uninstall.exe" %s_?=%s\r\n@exit /b %%errorlevel%%\r\n' "$install_dir_w" "$1" "$install_dir_w" \
    >"$work/uninstall-$2.bat"
  echo "$(winepath_of "$work/uninstall-$2.bat")"
}
rc=0
ictag_wine cmd /c "$(in_place '/S ' silent)" || rc=$?
echo "silent uninstall with the dialog open: exit status $rc"
[ "$rc" = 2 ] || fail "the silent uninstall with the dialog open ended with $rc, not 2"
unchanged "the silent uninstall with the dialog open"
# As Apps & features runs it (QuietUninstallString: a copy that outlives it).
ictag_wine "$install_dir/uninstall.exe" /S || true
sleep 3
unchanged "the quiet uninstall with the dialog open"

# interactive NAME TITLE PROGRAM ARGS...: the program's box that asks to
# close the dialog, pictured into WORK_DIR/NAME.png, answered with Cancel.
interactive() {
  local name=$1 title=$2 box rc=0
  shift 2
  ictag_wine "$@" >"$work/$name.log" 2>&1 &
  local pid=$!
  until_true 30 "the $name asks to close the dialog" eval \
    "box=\$(xdotool search --onlyvisible --name '^$title\$' 2>/dev/null | head -n 1); [ -n \"\$box\" ]"
  sleep 1
  if command -v import >/dev/null; then import -window root "$dir/$name.png" 2>/dev/null || true; fi
  xdotool windowfocus --sync "$box" 2>/dev/null || true
  xdotool key --window "$box" Escape
  wait "$pid" || rc=$?
  echo "$name with the dialog open, Cancel: exit status $rc"
  [ "$rc" = 2 ] || fail "the $name with the dialog open ended on Cancel with $rc, not 2"
  unchanged "the $name with the dialog open"
}
# The captions as Wine's language has them: Japanese, or else English.
interactive installer "ICTag Dirora (セットアップ|Setup)" "$(winepath_of "$setup")"
interactive uninstaller "ICTag Dirora (アンインストール|Uninstall)" cmd /c "$(in_place '' interactive)"

window=$(xdotool search --onlyvisible --name '^oStrel ICTag Dirora$' | head -n 1)
xdotool windowfocus --sync "$window" 2>/dev/null || true
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) key Escape
until_true 30 "the installed dialog has ended" test -s "$work/dialog.rc"
[ "$(cat "$work/dialog.rc")" = 0 ] || fail "the installed dialog ended with $(cat "$work/dialog.rc")"

# What the user made stays: a setting and a log in the install folder.
ictag_wine reg add 'HKCU\Software\ictag\ictag-dirora' /v write /d true /f >/dev/null
echo "time,card,result,failed block,verified" >"$install_dir/cards.csv"
files >"$work/before-uninstall"

# A file that cannot be removed (README.txt held open, as an editor may
# hold it): the uninstall names it and fails, keeping itself and its entry;
# once the file is let go, the uninstall as Apps & features runs it ends it.
coproc holder { ictag_wine "${ICTAG_HOLD_FILE:?}" "$install_dir_w\README.txt"; }
read -r -t 30 said <&"${holder[0]}" || true
[ "${said%$'\r'}" = held ] || fail "the holder does not hold README.txt: $said"
rc=0
ictag_wine cmd /c "$(in_place '/S ' held)" >"$work/held-uninstall.log" 2>&1 || rc=$?
echo "silent uninstall with README.txt held open: exit status $rc"
[ "$rc" = 2 ] || fail "the uninstall that could not remove README.txt ended with $rc, not 2"
[ -f "$install_dir/README.txt" ] || fail "README.txt went although it was held"
[ -f "$install_dir/uninstall.exe" ] || fail "the failed uninstall removed itself"
has_key "$uninstall_key" || fail "the failed uninstall removed its Apps & features entry"
[ -e "$menu_dir/ICTag Dirora.lnk" ] || fail "the failed uninstall removed the Start menu"
exec {holder[1]}>&-
wait "$holder_PID" 2>/dev/null || true

ictag_wine "$install_dir/uninstall.exe" /S || fail "the silent uninstall failed ($?)"
wineserver -w
files >"$work/after-uninstall"
echo "left after the uninstall, of what was there before it:"
comm -12 "$work/before-uninstall" "$work/after-uninstall" | comm -13 "$work/before" - | sed 's/^/  /'
left=$(comm -12 <(echo "$installed") "$work/after-uninstall")
[ -z "$left" ] || fail "the uninstall left installed files: $left"
[ ! -e "$menu_dir" ] || fail "the uninstall left the Start-menu folder"
[ -f "$install_dir/cards.csv" ] || fail "the uninstall removed the user's log in the install folder"
has_key "$uninstall_key" && fail "the uninstall left the Apps & features entry"
for program in ictag.exe ictag-dirora.exe; do
  has_key "HKCU\Software\Microsoft\Windows\CurrentVersion\App Paths\\$program" &&
    fail "the uninstall left the App Paths entry of $program"
done
[ "$(user_path)" = "$path_before" ] || fail "the uninstall left PATH as: $(user_path), not $path_before"
has_key 'HKCU\Software\ictag\ictag-dirora' || fail "the uninstall removed the user's settings"

# The zip's portable copy, unpacked elsewhere: with its portable.ini the
# dialog keeps its settings in that file and its day log in log\ beside it;
# the registry and %LOCALAPPDATA% stay as they were.
zip=${setup%-setup.exe}-win64.zip
portable=$work/portable
mkdir -p "$portable"
(cd "$portable" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
[ -f "$portable/portable.ini" ] || fail "the zip has no portable.ini"
rm -f "$work/found" "$work/dialog.rc" "$work/keys-before.reg" "$work/keys-after.reg"
ictag_wine reg export 'HKCU\Software\ictag' "$(winepath_of "$work/keys-before.reg")" /y >/dev/null 2>&1 || true
local_files() { (cd "$user/AppData/Local" && find . -path ./Temp -prune -o -type f -print | sort); }
local_files >"$work/local-before"
start_dialog "$portable" portable.log
ictag_wait_found "$work/found" || fail "the portable dialog did not find the reader on COM1"
window=$(xdotool search --onlyvisible --name '^oStrel ICTag Dirora$' | head -n 1)
xdotool windowfocus --sync "$window" 2>/dev/null || true
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
# The URL (its text is selected), the popup, then 書き込み by Tab, as an
# operator would.
xdotool type --delay 20 "http://tag.example.jp/portable"
xdotool key Tab
xdotool type --delay 20 "portable"
xdotool key Tab Tab Tab Tab space
day_log() { ls "$portable"/log/*.csv 2>/dev/null | head -n 1; }
until_true 60 "the portable dialog has logged its card in log\\" eval '[ -n "$(day_log)" ] && grep -q ",written," "$(day_log)"'
xdotool key Escape
until_true 30 "the portable dialog has ended" test -s "$work/dialog.rc"
[ "$(cat "$work/dialog.rc")" = 0 ] || fail "the portable dialog ended with $(cat "$work/dialog.rc")"
grep -q '^\[' "$portable/portable.ini" || fail "the portable dialog kept nothing in portable.ini: $(cat "$portable/portable.ini")"
head -n 1 "$portable/portable.ini" | grep -q '^; ICTag Dirora' || fail "portable.ini lost its head"
ictag_wine reg export 'HKCU\Software\ictag' "$(winepath_of "$work/keys-after.reg")" /y >/dev/null 2>&1 || true
cmp -s "$work/keys-before.reg" "$work/keys-after.reg" 2>/dev/null || fail "the portable dialog changed HKCU\\Software\\ictag"
local_files | cmp -s - "$work/local-before" || fail "the portable dialog wrote into %LOCALAPPDATA%: $(local_files | comm -13 "$work/local-before" -)"
echo "the portable copy: $(basename "$(day_log)") in its log folder, portable.ini:"
sed 's/^/  /' "$portable/portable.ini" | tr -d '\r' | head -12
echo "the installer installs, runs and uninstalls as it should, and the zip's copy is portable"
