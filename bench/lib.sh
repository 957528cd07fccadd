# Sourced (bash) by the benchmarks, in the checkout's top folder:
#   build                        the build directory: $ICTAG_BUILD_DIR or build/
#   bench_build                  builds it (scripts/build) when ictag or the
#                                simulated reader is missing there
#   bench_start_sim FIFO OPTIONS...
#                                a simulated reader; its device path in $device
#   bench_stop_sims              stops every simulated reader started
#   bench_median FILE            the median of the numbers in FILE's first column
#   bench_memory_tmp             a scratch folder in $tmp, in memory where the
#                                machine has it (saving a card after every block
#                                can stall on a disk for longer than a reply may
#                                take), removed at exit with every simulated
#                                reader stopped
#   bench_trace_floor WORK_MS GUARD_MS TRACE [FIRST]
#                                the seconds the exchanges of TRACE (from its
#                                FIRST-th line on; default 1) need at least: per
#                                exchange the wire time of its request and reply
#                                at $baud, the working time, and the guard (200 ms
#                                where silence ended it)
#   bench_physical_floor WORK_MS TRACE [FIRST]
#                                the same with no wait of the link's own: per
#                                exchange its wire time and the working time
#   bench_strays TRACE           the exchanges of TRACE that were repeated, whose
#                                reply was no one reply to its request, and the
#                                bytes dropped before a request
#   form                         the form that the write figures write
#   baud, work_ms                the paced reader: 19200 baud, 30 ms of working
#                                time before each reply

# shellcheck disable=SC2034  # what the benchmarks use
build=${ICTAG_BUILD_DIR:-build}
baud=19200
work_ms=30
form=(--url 'http://tag.example.jp/D/?CI=[CI]&UI=[UI]&IDm=[IM][CT]' --popup 'ベンチマーク')

bench_build() {
  if [ ! -x "$build/cli/ictag" ] || [ ! -x "$build/sim/ictag-reader-sim" ]; then
    bash scripts/build >/dev/null
  fi
}

# The simulated reader prints its device path on standard output, here into
# the named pipe FIFO (made anew), once the device is open.
bench_sims=()
bench_start_sim() {
  local fifo=$1
  shift
  rm -f "$fifo"
  mkfifo "$fifo"
  "$build/sim/ictag-reader-sim" "$@" >"$fifo" &
  bench_sims+=($!)
  # shellcheck disable=SC2034  # the benchmarks' $device
  read -r device <"$fifo"
}

bench_stop_sims() {
  local pid
  for pid in "${bench_sims[@]}"; do
    if kill -TERM "$pid" 2>/dev/null; then wait "$pid" 2>/dev/null || true; fi
  done
  bench_sims=()
}

bench_memory_tmp() {
  if [ -w /dev/shm ]; then tmp=$(mktemp -d -p /dev/shm); else tmp=$(mktemp -d); fi
  trap 'bench_stop_sims; rm -rf "$tmp"' EXIT
}

bench_median() {
  sort -n "$1" | awk '
    { v[NR] = $1 }
    END { print ((NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

bench_trace_floor() {
  awk -v baud="$baud" -v work="$1" -v guard="$2" -v first="${4:-1}" -v silence="${5:-200}" '
    NR >= first && $3 == ">" {
      bytes = 0
      for (i = 4; i <= NF && substr($i, 1, 1) != "("; ++i) if ($i ~ /^[0-9A-F][0-9A-F]$/) ++bytes
      total += bytes * 10 / baud + work / 1000 + ($0 ~ /\(fast end\)$/ ? guard : silence) / 1000
    }
    END { printf "%.3f\n", total }' "$3"
}

bench_physical_floor() {
  bench_trace_floor "$1" 0 "$2" "${3:-1}" 0
}

bench_strays() {
  grep -c -E 'fallback|stray|too early|dropped before' "$1" || true
}
