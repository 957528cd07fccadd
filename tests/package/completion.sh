#!/usr/bin/env bash
# The bash completion of ictag, called as bash calls it: COMP_WORDS and
# COMP_CWORD set, the function run, COMPREPLY compared. The commands and each
# command's options are checked against the program's own --help.
#   completion.sh COMPLETION-FILE ICTAG
set -uo pipefail
source "$1"
source "$(dirname "$0")/help_text.sh"
ictag=$2
failures=0

# complete EXPECTED WORD...: the last word is the one being completed.
complete_as() {
    local expected=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _ictag
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort -u | paste -sd' ')
    expected=$(tr ' ' '\n' <<<"$expected" | sed '/^$/d' | sort -u | paste -sd' ')
    if [ "$got" != "$expected" ]; then
        echo "completing '$*': got '$got', expected '$expected'"
        failures=$((failures + 1))
    fi
}

long_options() { help_names | grep -- '^--' | paste -sd' '; }

commands=$("$ictag" --help | ictag_commands)
complete_as "$commands --help --version --trace" ictag ""
complete_as "$commands" ictag --trace /tmp/trace ""
complete_as "--port" ictag --trace /tmp/trace scan --p
complete_as "write" ictag wr
complete_as "--version" ictag --v
for c in $commands; do
    # Every option the command's help lists, and no other.
    complete_as "$("$ictag" "$c" --help | long_options) --help" ictag "$c" --
done
complete_as "--customer-id" ictag image --cus

# Values: words, devices, paths, nothing after an option that takes text.
complete_as "hex bin dump" ictag image --format ""
complete_as "bin" ictag image --format b
complete_as "dump" ictag image --format = d
complete_as "" ictag write --url ""
complete_as "" ictag write --volume ""
complete_as "--popup --port" ictag write --url x --p
complete_as "--port" ictag dump --wait 5 --po
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
touch "$dir/reader" "$dir/other"

# --port: the devices a scan would try, as sysfs describes them (a tree of
# the test's own): USB and ACM ports with a device behind them, serial ports
# with a UART, never the active console, in the scan's order.
sys=$dir/sys/class/tty
tty_entry() { mkdir -p "$sys/$1/device"; [ -z "${2:-}" ] || echo "$2" >"$sys/$1/type"; }
tty_entry ttyUSB10
tty_entry ttyUSB2
tty_entry ttyACM0
tty_entry ttyS0 0   # reserved, no UART
tty_entry ttyS1 4
tty_entry ttyS2 4   # the console
tty_entry tty3      # a virtual console
mkdir -p "$sys/ttyUSB3" "$sys/console"   # ttyUSB3: no device behind it
echo "tty0 ttyS2" >"$sys/console/active"
_ictag_sysfs=$dir/sys
ports=$(_ictag_serial_ports | paste -sd' ')
[ "$ports" = "/dev/ttyUSB2 /dev/ttyUSB10 /dev/ttyACM0 /dev/ttyS1" ] ||
    { echo "the ports to complete: got '$ports'"; failures=$((failures + 1)); }
complete_as "$ports" ictag scan --port ""
complete_as "$ports" ictag write --url x --port = ""
# Typed: any path, but no console, virtual console or serial port without a
# UART, even where /dev has them.
complete_as "" ictag scan --port /dev/console
complete_as "" ictag scan --port /dev/tty1
complete_as "$([ -e /dev/ttyS1 ] && echo /dev/ttyS1)" ictag scan --port /dev/ttyS
complete_as "$dir/reader" ictag write --port "$dir/r"
complete_as "$dir/reader" ictag write --port = "$dir/r"
complete_as "$dir/reader" ictag write --log "$dir/r"
complete_as "$dir/reader" ictag --trace "$dir/r"
complete_as "" ictag write --repeat ""
complete_as "$dir/other" ictag decode "$dir/o"
complete_as "" ictag nosuchcommand --

[ "$failures" -eq 0 ] || { echo "$failures completion(s) wrong"; exit 1; }
echo "ictag completes as expected"
