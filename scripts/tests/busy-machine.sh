#!/usr/bin/env bash
# Runs a command on a machine kept busy: twice as many CPU burners as CPUs (BUSY_BURNERS sets the
# number) at the command's own priority, for as long as the command runs. A test that waits a
# fixed window instead of for its event fails here as it would on a loaded CI machine. BUSY_WRITERS
# (default 0) adds that many writers that keep the disk busy flushing, as a shared CI disk is.
#   scripts/tests/busy-machine.sh ./test.sh
#   BUSY_WRITERS=4 scripts/tests/busy-machine.sh ./test.sh
#   scripts/tests/busy-machine.sh ./test.sh tsan
set -euo pipefail
if [[ $# -eq 0 || "$1" == --help || "$1" == -h ]]; then
    echo "usage: $0 <command> [arguments...]"
    echo "  runs the command beside BUSY_BURNERS CPU burners (default: twice the CPUs, $(($(nproc) * 2)))"
    echo "  and BUSY_WRITERS disk writers that flush 64 MB at a time (default 0),"
    echo "  and exits with the command's status"
    [[ $# -eq 0 ]] && exit 2
    exit 0
fi
burners=${BUSY_BURNERS:-$(($(nproc) * 2))}
writers=${BUSY_WRITERS:-0}
pids=()
scratch=$(mktemp -d "${TMPDIR:-/tmp}/busy-machine.XXXXXX")
stop_burners() {
    if [[ ${#pids[@]} -gt 0 ]]; then
        kill "${pids[@]}" 2>/dev/null || true
        wait "${pids[@]}" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap stop_burners EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
for ((i = 0; i < burners; i++)); do
    # A subshell spinning on a builtin: no file, no memory, only the CPU.
    (trap - INT TERM; while :; do :; done) &
    pids+=($!)
done
for ((i = 0; i < writers; i++)); do
    (trap - INT TERM; while :; do dd if=/dev/zero of="$scratch/$i" bs=1M count=64 conv=fsync status=none; done) &
    pids+=($!)
done
echo "busy-machine: $burners CPU burners and $writers disk writers on $(nproc) CPUs beside: $*" >&2
status=0
"$@" || status=$?
read -r load _ </proc/loadavg
echo "busy-machine: the command ended with status $status (load average $load)" >&2
exit "$status"
