#!/usr/bin/env bash
# ictag-dirora.exe under Wine on its own X display (Xvfb), driven with
# xdotool as an operator would, against the Linux build's simulated reader:
#   dialog_on_sim.sh CASE DIALOG_EXE LINUX_BUILD_DIR
# Each case has a COM port of its own (COM21 to COM25), the only one its
# dialog looks at (ICTAG_PORTS), so that the cases run side by side.
# CASE:
#   write       the reader on its port: type a URL and a Japanese popup, press
#               書き込み; the card then holds what `ictag image` builds for
#               that form, and Escape ends the program with status 0
#   close-busy  the same, but Escape is pressed while the write runs: the
#               write still ends whole before the program does
#   queued-key  the same, but Space (a click on 書き込み) is pressed again
#               while the write runs: it is dropped, the card gets exactly
#               one write of 64 blocks
#   partial     the reader refuses block 10: a message box "ICTag Dirora" tells of
#               the partial write; the card holds blocks 0 to 9 of the image
#   no-reader   no reader on its port: Cancel at the no-reader prompt
#               ends the program with status 1
#   held-log    continuous writing on, today's day log held open by another
#               program (tests/windows/HoldFile.cpp, as Excel holds a CSV):
#               the box says so in words (pictured into
#               ICTAG_WINE_DIR/dialog-held-log.png when ImageMagick is there),
#               and the run writes the card with its line in "<day> (2).csv"
#   com40       the reader on COM40, above COM31 (Windows lists it in
#               SERIALCOMM): found, and the write of `write` goes through;
#               the window, its status line naming COM40, is pictured into
#               ICTAG_WINE_DIR/dialog-com40.png when ImageMagick is there
# ICTAG_WINE_DIR names the Windows build directory (scripts/wine-env).
set -euo pipefail

case_name=$1
dialog=$2
linux_build=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../../scripts/wine-env"
source "$here/../../../scripts/sim-env"

ictag_linux_build "$linux_build"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/setup installs it)" >&2; exit 1; }
done

ictag_wine_ensure "${ICTAG_WINE_DIR:?}"
work=$(mktemp -d "$ICTAG_WINE_DIR/dialog-$case_name.XXXXXX")
pids=()
links=()
cleanup() {
  # The dialog itself first: a test that failed may leave it running (a
  # message box open), and it would outlive its display and meet the next test.
  [ -s "$work/dialog.pid" ] && kill "$(cat "$work/dialog.pid")" 2>/dev/null || true
  ictag_stop "${pids[@]}"  # the simulated reader is no child of ours: wait for it too
  wait 2>/dev/null || true
  rm -f "${links[@]}"
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  # What the screen showed, kept for a look (ImageMagick, when installed).
  if command -v import >/dev/null && [ -n "${DISPLAY:-}" ]; then
    import -window root "$ICTAG_WINE_DIR/dialog-$case_name-failed.png" 2>/dev/null &&
      echo "the screen: $ICTAG_WINE_DIR/dialog-$case_name-failed.png" >&2
  fi
  for log in "$work"/*.log; do [ -s "$log" ] && { echo "--- $log" >&2; tail -20 "$log" >&2; }; done
  exit 1
}

# until SECONDS WHAT COMMAND...: waits for COMMAND to succeed.
until_true() {
  local seconds=$1 what=$2
  shift 2
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt $end ] || fail "after ${seconds} s still not: $what"
    sleep 0.1
  done
}

ictag_start_xvfb "$work" 1024x768x24 || exit 1
pids+=($!)
# xdotool types Japanese only under a UTF-8 locale.
export LC_ALL=C.UTF-8

url='http://tag.example.jp/W/?CI=[CI]&IDm=[IM][CT]'
popup='ようこそ東京'
"$ictag_linux_ictag" image --customer-id 0A1B --url "$url" --popup "$popup" --format bin >"$work/expected.bin"

sim_options=()
case $case_name in
  write) com=21 ;;
  close-busy) com=22 ;;
  queued-key) com=23 ;;
  partial) com=24 sim_options=(--refuse-at-block 10) ;;
  no-reader) com=25 ;;
  # Above COM31, as Windows lists it (SERIALCOMM): the machine's ports, so
  # this case runs alone.
  com40) com=40 ;;
  held-log) com=26 ;;
  *) echo "unknown case $case_name" >&2; exit 2 ;;
esac
# COM1 to COM(com - 1) named empty: the dialog tries only this case's port.
ICTAG_PORTS=$(printf ':%.0s' $(seq $((com - 1))))COM$com
export ICTAG_PORTS
[ "$case_name" = com40 ] && unset ICTAG_PORTS
if [ "$case_name" != no-reader ]; then
  port=$(ictag_wine_port "$com")
  ictag_start_sim "$ictag_sim" "$work/reader" "$work/sim.log" --customer-id 0A1B --card "$work/card.bin" --verbose \
    "${sim_options[@]}" || exit 1
  pids+=("$ictag_sim_pid")
  ln -sfn "$(readlink -f "$work/reader")" "$port"
  links+=("$port")
fi

if [ "$case_name" = held-log ]; then
  log_dir=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/ictag-dirora/log
  mkdir -p "$log_dir"
  rm -f "$log_dir/$(date +%F).csv" "$log_dir/$(date +%F) (2).csv"
  coproc holder { ictag_wine "${ICTAG_HOLD_FILE:?}" "$(winepath_of "$log_dir/$(date +%F).csv")"; }
  read -r -t 30 said <&"${holder[0]}" || true
  [ "${said%$'\r'}" = held ] || fail "the holder does not hold the day log: $said"
  settings='HKCU\Software\ictag\ictag-dirora\write'
  ictag_wine reg add "$settings" /v continuous /d true /f >/dev/null
  trap 'ictag_wine reg add "$settings" /v continuous /d false /f >/dev/null 2>&1; exec {holder[1]}>&-; cleanup' EXIT
fi

# The dialog, its process id in dialog.pid, its exit status in dialog.rc
# when it has ended. Once discovery has found the reader and the window shows
# its customer ID, the dialog writes that ID to ICTAG_FOUND_FILE (a path of
# Wine's drive Z:, which is the Unix root).
(
  rc=0
  cd "$(dirname "$dialog")"
  ICTAG_FOUND_FILE="Z:${work//\//\\}\\found" "$ICTAG_WINE" "./$(basename "$dialog")" >"$work/dialog.log" 2>&1 &
  echo "$!" >"$work/dialog.pid"
  wait "$!" || rc=$?
  echo "$rc" >"$work/dialog.rc"
) &
pids+=($!)

window_of() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
has_window() { [ -n "$(window_of "$1")" ]; }
ended() { [ -s "$work/dialog.rc" ]; }
card_is() { cmp -s "$1" "$work/card.bin"; }
replies() { grep -c '^reply:' "$work/sim.log" 2>/dev/null || true; }
found_shown() { grep -qx $'0A1B\r\\?' "$work/found" 2>/dev/null; }
blocks_written() { [ "$(replies)" -ge $((4 + 1 + $1)) ]; }  # handshake, poll, blocks

# Keys go to the window that has the input focus and the pointer over it
# (there is no window manager to give it either).
point_at() {
  local w
  w=$(window_of "$1")
  xdotool windowfocus --sync "$w" 2>/dev/null || true
  eval "$(xdotool getwindowgeometry --shell "$w")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
}

until_true 60 "the dialog's window is shown" has_window '^oStrel ICTag Dirora$'
point_at '^oStrel ICTag Dirora$'

if [ "$case_name" = no-reader ]; then
  until_true 60 "the no-reader prompt is shown" has_window '^ICTag Dirora$'
  point_at '^ICTag Dirora$'
  xdotool key Escape
  until_true 30 "the program has ended" ended
  [ "$(cat "$work/dialog.rc")" = 1 ] || fail "exit status $(cat "$work/dialog.rc"), not 1, after Cancel"
  exit 0
fi

# Keys typed while discovery still runs are dropped: wait for its end.
until_true 30 "discovery has found the reader" found_shown
# The focus is on the URL with its text selected; Tab selects the popup's.
xdotool type --delay 20 "$url"
xdotool key Tab
xdotool type --delay 40 "$popup"
# The popup, the mail checkbox, the two combos, then 書き込み.
xdotool key Tab Tab Tab Tab space

case $case_name in
  held-log)
    until_true 60 "the box that says the day log is held" has_window '^ICTag Dirora$'
    if command -v import >/dev/null; then import -window root "$ICTAG_WINE_DIR/dialog-held-log.png" 2>/dev/null || true; fi
    point_at '^ICTag Dirora$'
    xdotool key Return
    until_true 60 "the card holds the form's image" card_is "$work/expected.bin"
    until_true 30 "the card's line in the second file of the day" \
      grep -q ',written,' "$log_dir/$(date +%F) (2).csv"
    [ "$(wc -c <"$log_dir/$(date +%F).csv")" = 0 ] || fail "the held day log was written to"
    point_at '^oStrel ICTag Dirora$'
    # 停止 (the focus is still on the button that started the run), then
    # Escape once the run has ended (keys are dropped while it runs).
    xdotool key space
    escape_until_ended() { ended || { xdotool key Escape; sleep 1; ended; }; }
    until_true 60 "the program has ended" escape_until_ended
    ;;
  write | com40)
    until_true 60 "the card holds the form's image" card_is "$work/expected.bin"
    if [ "$case_name" = com40 ] && command -v import >/dev/null; then
      sleep 1
      import -window root "$ICTAG_WINE_DIR/dialog-com40.png" 2>/dev/null || true
    fi
    xdotool key Escape
    until_true 30 "the program has ended" ended
    ;;
  close-busy)
    until_true 30 "the write has begun" blocks_written 3
    xdotool key Escape
    until_true 60 "the program has ended" ended
    card_is "$work/expected.bin" || fail "the card does not hold the whole image: the close cut the write off"
    ;;
  queued-key)
    until_true 30 "the write has begun" blocks_written 3
    xdotool key space
    until_true 60 "the card holds the form's image" card_is "$work/expected.bin"
    sleep 2  # time for a replayed click to start a second write
    [ "$(replies)" -eq $((4 + 1 + 64)) ] || fail "$(replies) replies, not one write: the key was replayed"
    xdotool key Escape
    until_true 30 "the program has ended" ended
    ;;
  partial)
    until_true 60 "the partial-write message is shown" has_window '^ICTag Dirora$'
    head -c 40 "$work/expected.bin" >"$work/partial.bin"
    head -c 216 /dev/zero >>"$work/partial.bin"
    card_is "$work/partial.bin" || fail "the card does not hold exactly blocks 0 to 9"
    point_at '^ICTag Dirora$'
    xdotool key Return
    until_true 10 "the message box is gone" bash -c "! xdotool search --onlyvisible --name '^ICTag Dirora$' >/dev/null 2>&1"
    point_at '^oStrel ICTag Dirora$'
    xdotool key Escape
    until_true 30 "the program has ended" ended
    ;;
esac
[ "$(cat "$work/dialog.rc")" = 0 ] || fail "exit status $(cat "$work/dialog.rc"), not 0"
