#!/bin/sh
# Resident memory of a long log: runs `qel-cli --sim-fast log --blocks N` (1,024 samples, both
# channels, every measure) and samples VmRSS every few seconds; prints the first sample after
# the first rows, the largest, and the growth between them. Everything goes into a temporary
# folder of its own, removed at the end.
#   bench/log_memory.sh QEL_CLI [BLOCKS] [KEEP] [PORT]     KEEP: none, all or K (default none)
# PORT (e.g. the line of a `qel-boxsim --fast` of its own) keeps the simulated box out of the
# measured process: the in-process box behind SIM keeps a wire trace of up to 2^24 bytes, which
# is the box's memory, not the log's.
set -eu
cli=$1
blocks=${2:-20000}
keep=${3:-none}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
port=${4:-SIM}
"$cli" --sim-fast log --port "$port" --blocks "$blocks" --ch2 5 --keep-blocks "$keep" --quiet --output "$dir/log.qel" &
pid=$!
first=""
largest=0
while kill -0 "$pid" 2>/dev/null; do
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    if [ -n "$rss" ]; then
        # The first sample once the log has rows (the file's datasets exist, buffers sized).
        if [ -z "$first" ] && [ -s "$dir/log.qel" ]; then first=$rss; fi
        [ "$rss" -gt "$largest" ] && largest=$rss
        echo "sample $(date +%s) $rss KiB"
    fi
    sleep 2
done
wait "$pid"
echo "blocks $blocks keep $keep: first ${first} KiB, largest ${largest} KiB, growth $((largest - first)) KiB"
ls -l "$dir/log.qel" | awk '{print "file bytes", $5}'
