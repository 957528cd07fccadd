#!/usr/bin/env bash
# ictag.exe under Wine, end to end, beside the Linux ictag:
#   end_to_end.sh CASE WINDOWS_ICTAG LINUX_BUILD_DIR
# CASE is one of those that tests/windows/CMakeLists.txt runs. Each card
# case starts two simulated readers (the Linux build's ictag-reader-sim) with
# the same options, one on a COM port of the private Wine (scripts/wine-env),
# one for the Linux ictag, runs the same command on both and wants the same
# exit status, the same standard output and error, byte for byte, and the
# same card memory afterwards. ICTAG_WINE_DIR names the Windows build
# directory.
set -euo pipefail

case_name=$1
windows_ictag=$2
linux_build=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/wine-env"
source "$here/../../scripts/sim-env"

ictag_linux_build "$linux_build"
linux_ictag=$ictag_linux_ictag

ictag_wine_ensure "${ICTAG_WINE_DIR:?}"
work=$(mktemp -d "$ICTAG_WINE_DIR/end-to-end-$case_name.XXXXXX")
sims=()
stop_sims() {
  ictag_stop "${sims[@]}"
  wait 2>/dev/null || true
  sims=()
}
# COM links this script points at a reader itself (a simulator removes only
# its own): gone with the script, so that no later test finds a terminal
# that another test's reader has got since.
made_links=()
cleanup() {
  stop_sims
  rm -f "${made_links[@]}"
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# start_sim NAME LINK SIM-OPTIONS...: a simulated reader whose card memory is
# $work/NAME.bin, reachable through the symbolic link LINK.
start_sim() {
  local name=$1 link=$2
  shift 2
  ictag_start_sim "$ictag_sim" "$link" "$work/$name.sim" --customer-id 0A1B --card "$work/$name.bin" "$@" || exit 1
  sims+=("$ictag_sim_pid")
}

# run NAME PROGRAM ARGS...: runs with standard input /dev/null (so every
# confirmation is answered Cancel), keeping NAME.out, NAME.err, NAME.rc.
run() {
  local name=$1
  shift
  local rc=0
  "$@" </dev/null >"$work/$name.out" 2>"$work/$name.err" || rc=$?
  echo "$rc" >"$work/$name.rc"
}

# same WHAT A B: A's and B's exit status, standard output and error agree.
same() {
  local what=$1 a=$2 b=$3 part
  for part in rc out err; do
    if ! cmp -s "$work/$a.$part" "$work/$b.$part"; then
      fail "$what: $part differs (Windows, then Linux)"
      diff <(od -c "$work/$a.$part") <(od -c "$work/$b.$part") | head -20 >&2 || true
    fi
  done
}

# expect WHAT NAME RC: NAME ended with exit status RC.
expect_rc() {
  local actual
  actual=$(cat "$work/$2.rc")
  [ "$actual" = "$3" ] || fail "$1: exit status $actual, wanted $3 ($(head -c 400 "$work/$2.err"))"
}

# card WINDOWS-COM LINUX-LINK COMMAND ARGS...: the command of both programs
# on their readers, side by side, each tracing the line into NAME.trace
# (ictag.exe through Wine's drive Z:, which is /).
card() {
  local com=$1 link=$2
  shift 2
  rm -f "$work/windows.trace" "$work/linux.trace"
  run windows ictag_wine "$windows_ictag" "$@" --port "COM$com" --trace "Z:$work/windows.trace" &
  local w=$!
  run linux "$linux_ictag" "$@" --port "$link" --trace "$work/linux.trace" &
  local l=$!
  wait "$w" "$l"
}

# same_trace WHAT: the two traces of the last card() agree but for the
# times, and show an exchange ended by HOW when given.
same_trace() {
  local what=$1 how=${2:-}
  if ! cmp -s <(sed -E 's/^[0-9]+ ms //' "$work/windows.trace") <(sed -E 's/^[0-9]+ ms //' "$work/linux.trace"); then
    fail "$what: the traces differ (Windows, then Linux)"
    diff "$work/windows.trace" "$work/linux.trace" | head -10 >&2 || true
  fi
  grep -Eq '^[0-9]+ ms > (-|[0-9A-F]{2}( [0-9A-F]{2})*) < ' "$work/windows.trace" || fail "$what: no trace lines"
  if [ -n "$how" ] && ! grep -q "($how)\$" "$work/windows.trace"; then fail "$what: no exchange ended by $how"; fi
}

# expected_image FORMAT FILE: the image that `ictag image` builds of the
# form below for customer ID 0A1B, in FORMAT.
expected_image() {
  "$linux_ictag" image --customer-id 0A1B "${form[@]}" --yes --format "$1" >"$2" 2>/dev/null
}

# A form with Japanese in the popup and the mail, keywords, and characters
# that Windows and Linux convert differently unless mapped to their twins.
form=(--url 'http://tag.example.jp/D/?CI=[CI]&IDm=[IM][CT]' --popup 'ようこそ〜ICタグ'
      --mail --to 'a@example.jp' --cc 'b@example.jp' --title '件名−[IM]' --body '本文‖[CI]¢£¬'
      --volume 1 --led 2)

case $case_name in
image)
  # No reader: the tag image of each form, in each format, and the refusals.
  forms=(
    "--customer-id 0A1B --url http://a/?CI=[CI]&IDm=[IM][CT] --popup ようこそ"
    "--customer-id 1234 --url U --popup 〜‖−¢£¬ --format bin"
    "--customer-id ab01 --mail --url U[CI] --popup Hi --to to --title T[IM] --body B[CI] --volume 1 --sound-type 2 --led 0 --init-card --format dump"
    "--url ｱｲｳ① --popup Привет --format bin"
    "--url a[CT]"
    "--url a[CT] --yes --format dump"
    "--url u --popup あいうえおかきくけこさしすせそたちつてとな"
    "--url u😀"
    "--url u --mail --to t --body é"
    "--url u --volume 256"
    "--url u --nope"
  )
  for f in "${forms[@]}"; do
    read -r -a args <<<"$f"
    run windows ictag_wine "$windows_ictag" image "${args[@]}"
    run linux "$linux_ictag" image "${args[@]}"
    same "image $f" windows linux
  done
  # The command line itself: usage, version, help, usage errors.
  commands=("" "--version" "help" "frobnicate" "image --help" "dump --wait abc" "uid stray" "write --nope")
  for c in "${commands[@]}"; do
    read -r -a args <<<"$c"
    run windows ictag_wine "$windows_ictag" "${args[@]}"
    run linux "$linux_ictag" "${args[@]}"
    same "ictag $c" windows linux
  done
  # The full form above, as bytes.
  run windows ictag_wine "$windows_ictag" image --customer-id 0A1B "${form[@]}" --yes --format bin
  run linux "$linux_ictag" image --customer-id 0A1B "${form[@]}" --yes --format bin
  same "image of the Japanese form" windows linux
  expect_rc "image of the Japanese form" windows 0
  ;;

scan)
  # The scan goes over COM1 to COM31, so this case runs alone.
  run windows ictag_wine "$windows_ictag" scan
  expect_rc "scan without a reader" windows 3
  run linux env ICTAG_PORTS=: "$linux_ictag" scan
  same "scan without a reader" windows linux

  start_sim reader "$(ictag_wine_port 5)"
  run windows ictag_wine "$windows_ictag" scan
  expect_rc "scan with the reader on COM5" windows 0
  printf 'port COM5 COM5\ncustomer-id 0A1B\ndevice OSTLVer=0100, OSTLDate=240401, OSTLCID=0A1B\n' >"$work/wanted.out"
  cmp -s "$work/windows.out" "$work/wanted.out" || fail "scan output: $(cat "$work/windows.out")"
  [ ! -s "$work/windows.err" ] || fail "scan wrote to standard error: $(cat "$work/windows.err")"

  # ICTAG_PORTS names what COM1, COM2, ... stand for, as on Linux.
  run windows env ICTAG_PORTS=:COM5 "$ICTAG_WINE" "$windows_ictag" scan
  expect_rc "scan with ICTAG_PORTS" windows 0
  grep -qx 'port COM2 COM5' "$work/windows.out" || fail "scan with ICTAG_PORTS: $(cat "$work/windows.out")"
  ;;

write)
  start_sim windows-card "$(ictag_wine_port 6)"
  start_sim linux-card "$work/linux-reader"
  card 6 "$work/linux-reader" write "${form[@]}" --yes
  expect_rc "write" windows 0
  same "write" windows linux
  same_trace "write"
  expected_image bin "$work/image.bin"
  cmp "$work/windows-card.bin" "$work/image.bin" || fail "the card written by ictag.exe is not ictag image's"
  cmp "$work/windows-card.bin" "$work/linux-card.bin" || fail "the cards of ictag.exe and ictag differ"

  card 6 "$work/linux-reader" dump
  expect_rc "dump" windows 0
  same "dump" windows linux
  expected_image dump "$work/image.dump"
  cmp -s "$work/windows.out" "$work/image.dump" || fail "dump is not the written image"

  card 6 "$work/linux-reader" uid
  expect_rc "uid" windows 0
  same "uid" windows linux
  ;;

partial)
  # The card refuses block 10: blocks 0 to 9 are on it, with the message.
  # Then the dump, and a reader that hangs up mid-write.
  start_sim windows-card "$(ictag_wine_port 7)" --refuse-at-block 10
  start_sim linux-card "$work/linux-reader" --refuse-at-block 10
  card 7 "$work/linux-reader" write "${form[@]}" --yes
  expect_rc "partial write" windows 3
  same "partial write" windows linux
  grep -q 'ブロック10' "$work/windows.err" || fail "the message does not name block 10: $(cat "$work/windows.err")"
  cmp "$work/windows-card.bin" "$work/linux-card.bin" || fail "the partly written cards differ"
  expected_image bin "$work/image.bin"
  cmp -s <(head -c 40 "$work/windows-card.bin") <(head -c 40 "$work/image.bin") || fail "blocks 0 to 9 not written"
  cmp -s <(tail -c +41 "$work/windows-card.bin") <(head -c 216 /dev/zero) || fail "blocks from 10 on not blank"

  # A dump whose read of blocks 8 to 11 the card refuses: "Retry Limit Exceed".
  card 7 "$work/linux-reader" dump
  expect_rc "dump refused at block 10" windows 3
  same "dump refused at block 10" windows linux
  stop_sims

  # The reader hangs up (is unplugged) at block 30.
  rm -f "$work"/*-card.bin
  start_sim windows-card "$(ictag_wine_port 7)" --hangup-at-block 30
  start_sim linux-card "$work/linux-reader" --hangup-at-block 30
  card 7 "$work/linux-reader" write "${form[@]}" --yes
  expect_rc "write hung up at block 30" windows 3
  same "write hung up at block 30" windows linux
  same_trace "write hung up at block 30" hang-up
  cmp "$work/windows-card.bin" "$work/linux-card.bin" || fail "the cards hung up at block 30 differ"
  ;;

no-card)
  start_sim windows-card "$(ictag_wine_port 8)" --no-card
  start_sim linux-card "$work/linux-reader" --no-card
  for command in write dump uid; do
    if [ "$command" = write ]; then card 8 "$work/linux-reader" write "${form[@]}" --yes
    else card 8 "$work/linux-reader" "$command"; fi
    expect_rc "$command without a card" windows 3
    same "$command without a card" windows linux
  done
  [ ! -s "$work/windows-card.bin" ] || fail "a card was written without a card on the reader"
  ;;

gone)
  # The reader is unplugged while the write waits for a card, and another
  # is plugged in where it was: the write finds it and carries on there.
  start_sim windows-first "$(ictag_wine_port 10)" --no-card
  start_sim linux-first "$work/linux-reader" --no-card
  first_sims=("${sims[@]}")
  card 10 "$work/linux-reader" write "${form[@]}" --yes --wait 20 &
  both=$!
  # Both are polling for a card now: each trace holds the handshake's four
  # exchanges and a poll.
  for trace in windows linux; do
    for _ in $(seq 300); do
      exchanges=$(grep -c ' ms > ' "$work/$trace.trace" 2>/dev/null || true)  # none before the file is there
      [ "${exchanges:-0}" -ge 5 ] && break
      sleep 0.1
    done
  done
  start_sim windows-card "$work/windows-next"
  start_sim linux-card "$work/linux-next"
  made_links+=("$(ictag_wine_port 10)")
  ln -sfn "$(readlink "$work/windows-next")" "$(ictag_wine_port 10)"
  ln -sfn "$(readlink "$work/linux-next")" "$work/linux-reader"
  kill "${first_sims[@]}"
  wait "$both"
  expect_rc "write after the reader came back" windows 0
  same "write after the reader came back" windows linux
  # How many polls came before the swap depends on when each program
  # started: the traces differ in that, and both must show the hang-up.
  for trace in windows linux; do
    grep -q '(hang-up)$' "$work/$trace.trace" || fail "write after the reader came back: no hang-up in the $trace trace"
  done
  expected_image bin "$work/image.bin"
  cmp "$work/windows-card.bin" "$work/image.bin" || fail "the card on the new reader is not ictag image's"
  ;;

fast)
  # The fast link (--fast; ICTAG_FAST=1): the card of `ictag image` (which
  # the faithful write of the case write holds too) and what the Linux
  # ictag says, each exchange ended by its whole frame. How much faster it
  # is, is bench/run's to tell, not a test's.
  start_sim windows-card "$(ictag_wine_port 13)"
  start_sim linux-card "$work/linux-reader"
  card 13 "$work/linux-reader" write "${form[@]}" --yes --fast
  expect_rc "fast write" windows 0
  same "fast write" windows linux
  expected_image bin "$work/image.bin"
  cmp "$work/windows-card.bin" "$work/image.bin" || fail "the fast write's card is not ictag image's"
  [ "$(grep -c '(fast end)$' "$work/windows.trace")" -ge 65 ] || fail "fast write: not every exchange ended fast"

  # ICTAG_FAST=1 for the dump; a bad guard is a usage error, as on Linux.
  run windows env ICTAG_FAST=1 "$ICTAG_WINE" "$windows_ictag" dump --port COM13 --trace "Z:$work/windows.trace"
  expect_rc "fast dump" windows 0
  expected_image dump "$work/image.dump"
  cmp -s "$work/windows.out" "$work/image.dump" || fail "the fast dump is not the written image"
  grep -q '(fast end)$' "$work/windows.trace" || fail "ICTAG_FAST=1: no exchange ended fast"
  # The trace asked for before the command ('ictag --trace FILE COMMAND').
  rm -f "$work/before.trace"
  run windows ictag_wine "$windows_ictag" --trace "Z:$work/before.trace" dump --fast --port COM13
  expect_rc "--trace before dump" windows 0
  cmp -s "$work/windows.out" "$work/image.dump" || fail "--trace before dump: not the written image"
  [ "$(grep -c ' ms > ' "$work/before.trace")" -ge 21 ] || fail "--trace before dump: not every exchange traced"
  for bad in "--fast-guard 201" "--fast-guard x"; do
    read -r -a args <<<"$bad"
    run windows ictag_wine "$windows_ictag" dump --fast "${args[@]}" --port COM13
    run linux "$linux_ictag" dump --fast "${args[@]}" --port "$work/none"
    same "dump $bad" windows linux
    expect_rc "dump $bad" windows 2
  done
  run windows env ICTAG_FAST_GUARD_MS=abc "$ICTAG_WINE" "$windows_ictag" uid --port COM13
  run linux env ICTAG_FAST_GUARD_MS=abc "$linux_ictag" uid --port "$work/none"
  same "ICTAG_FAST_GUARD_MS=abc" windows linux
  stop_sims

  # A row of the fault matrix that only the fast link meets, beside the
  # Linux ictag: a reader that needs 50 ms of quiet before it listens again
  # ignores each request sent after the guard alone, and the faithful repeat
  # carries the write through.
  rm -f "$work/windows-card.bin" "$work/linux-card.bin"
  start_sim windows-card "$(ictag_wine_port 13)" --quiet-before-request 50
  start_sim linux-card "$work/linux-reader" --quiet-before-request 50
  card 13 "$work/linux-reader" write "${form[@]}" --yes --fast
  expect_rc "fast write to a reader that needs quiet" windows 0
  same "fast write to a reader that needs quiet" windows linux
  cmp "$work/windows-card.bin" "$work/image.bin" || fail "fast write to a reader that needs quiet: not ictag image's card"
  grep -q '(fallback, silence)$' "$work/windows.trace" || fail "fast write to a reader that needs quiet: no faithful repeat"
  ;;

stop)
  # Ctrl+C mid-write (Wine delivers SIGINT as the console's Ctrl+C): exit
  # 130 with how far the write got, the card holds what it acknowledged, and
  # the port is free at once.
  start_sim windows-card "$(ictag_wine_port 11)" --reply-delay 30
  "$ICTAG_WINE" "$windows_ictag" write "${form[@]}" --yes --port COM11 </dev/null >"$work/windows.out" 2>"$work/windows.err" &
  program=$!
  expected_image bin "$work/image.bin"
  # Stopped mid-write: once the card holds its first four blocks.
  for _ in $(seq 300); do
    cmp -s <(head -c 16 "$work/windows-card.bin" 2>/dev/null) <(head -c 16 "$work/image.bin") && break
    sleep 0.1
  done
  kill -INT "$program"
  rc=0
  wait "$program" || rc=$?
  [ "$rc" = 130 ] || fail "Ctrl+C: exit status $rc, wanted 130 ($(cat "$work/windows.err"))"
  message=$(grep -E '^ictag write: Ctrl\+C で停止しました（カードへの書き込み中、受け付けられたブロック [0-9]+ / 64。カードには途中までの書き込みが残っています）$' "$work/windows.err") ||
    fail "Ctrl+C: no stop message: $(cat "$work/windows.err")"
  acknowledged=$(sed -E 's/.*ブロック ([0-9]+) \/.*/\1/' <<<"$message")
  cmp -s <(head -c $((acknowledged * 4)) "$work/windows-card.bin") <(head -c $((acknowledged * 4)) "$work/image.bin") ||
    fail "Ctrl+C: the card does not hold the $acknowledged blocks acknowledged"
  # The reply to the block write that was cut off may come after the end:
  # it is no answer to the next program.
  run windows ictag_wine "$windows_ictag" uid --port COM11
  expect_rc "uid after Ctrl+C" windows 0
  ;;

japanese-paths)
  # Every file named on the command line may have a name that the ANSI code
  # page cannot hold: the log, the records, the trace and decode's input.
  ictag_start_sim "$ictag_sim" "$(ictag_wine_port 14)" "$work/reader.sim" --customer-id 0A1B --stack 2 \
    --card-dir "$work" || exit 1
  sims+=("$ictag_sim_pid")
  printf 'url,popup\nhttp://tag.example.jp/1,一\nhttp://tag.example.jp/2,二\n' >"$work/一覧.csv"
  run windows ictag_wine "$windows_ictag" write --records "Z:$work/一覧.csv" --fast --log "Z:$work/カード記録.csv" \
    --trace "Z:$work/トレース.txt" --port COM14 --yes
  expect_rc "records run with Japanese file names" windows 0
  [ -s "$work/カード記録.csv" ] || fail "the log カード記録.csv was not written under its name"
  [ "$(grep -c ',written,' "$work/カード記録.csv" 2>/dev/null)" = 2 ] || fail "the log has not two written cards"
  grep -q '^[0-9]* ms > ' "$work/トレース.txt" 2>/dev/null || fail "the trace トレース.txt was not written under its name"
  # A device as the list is named and refused, never opened for reading.
  run windows ictag_wine "$windows_ictag" write --records NUL --port COM14
  expect_rc "records from the device NUL" windows 2
  grep -q 'NUL is a device or a pipe, not a file' "$work/windows.err" || fail "NUL: $(head -c 300 "$work/windows.err")"
  cp "$work/0000000000000001.bin" "$work/カード.bin"
  run windows ictag_wine "$windows_ictag" decode "Z:$work/カード.bin"
  expect_rc "decode カード.bin" windows 0
  grep -q 'http://tag.example.jp/1' "$work/windows.out" || fail "decode カード.bin: $(head -c 300 "$work/windows.err")"
  if ls "$work" | LC_ALL=C grep -q '[?]'; then fail "a file got a name with '?' in it: $(ls "$work")"; fi
  ;;

*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac

if [ "$failures" -ne 0 ]; then
  echo "$case_name: $failures failure(s)" >&2
  exit 1
fi
echo "$case_name: ictag.exe and ictag agree"
