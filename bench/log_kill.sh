#!/bin/sh
# Kills ROUNDS logs with SIGKILL at random moments and checks each file: it must open
# (`qel-cli info`, which repairs it) and hold at least the rows its CSV reported, at most one
# fewer. Prints one line per log and a summary. Works in a temporary folder of its own.
#   bench/log_kill.sh QEL_CLI [ROUNDS]
set -u
cli=$1
rounds=${2:-20}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
opened=0
kept=0
i=0
while [ "$i" -lt "$rounds" ]; do
    i=$((i + 1))
    keep=none
    [ $((i % 2)) -eq 0 ] && keep=all
    "$cli" --sim-fast log --ch2 5 --samples 256 --keep-blocks "$keep" --quiet \
        --output "$dir/$i.qel" --csv "$dir/$i.csv" &
    pid=$!
    # 0.5 to 6.5 s at random.
    ms=$(( 500 + $(od -An -N2 -tu2 /dev/urandom) % 6000 ))
    sleep "$(printf '%d.%03d' $((ms / 1000)) $((ms % 1000)))"
    kill -9 "$pid"
    wait "$pid" 2>/dev/null
    if [ ! -e "$dir/$i.qel" ]; then
        # Killed before the log was laid out: there is no file under its name, and no row was
        # reported.
        echo "log $i: killed after $ms ms, before the log existed"
        i=$((i - 1))
        continue
    fi
    reported=$(($(wc -l < "$dir/$i.csv" 2>/dev/null || echo 1) - 1))
    if info=$("$cli" info "$dir/$i.qel" 2>&1); then
        opened=$((opened + 1))
        rows=$(printf '%s\n' "$info" | sed -n 's/^rows: \([0-9]*\).*/\1/p')
        [ "$rows" -ge $((reported - 1)) ] && kept=$((kept + 1))
        echo "log $i (keep $keep, killed after $ms ms): reported $reported, file $rows rows"
    else
        echo "log $i: does not open: $info"
    fi
done
echo "opened $opened of $rounds; $kept hold every reported row but at most the last"
