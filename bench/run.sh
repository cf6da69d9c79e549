#!/usr/bin/env bash
# Benchmark suite: runs each workload under Pelko, bwBASIC, yabasic, Brandy,
# Lua 5.4 and as C with long double, alternating, and prints three tables
# of medians: whole-process times, net times (each workload less the same
# interpreter's empty program, from the same run), and net CPU times (user
# plus system, the empty program's taken off the same way: an interpreter
# that sleeps while it starts shows no work there), each with Pelko's
# ratios to the fastest BASIC peer, to Lua and to C, and Pelko's peak memory.
#
# Usage: bench/run.sh            (from anywhere; needs root or sudo to install)
# Environment:
#   PELKO=path   the Pelko binary (default: build/pelko, built in Release if missing)
#   LUA=command  the Lua interpreter (default: lua5.4)
#   RUNS=n       timed runs of every program (default 5)
#   SKIP="..."   interpreters to leave out, e.g. SKIP=bwbasic (it takes minutes)
#   ONLY="..."   workloads to run, e.g. ONLY="loop primes" (the empty program always runs)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=bench/lib.sh
. "$ROOT/bench/lib.sh"
RUNS=${RUNS:-5}
WORKLOADS=${ONLY:-$ALL_WORKLOADS}
case " $WORKLOADS " in *" empty "*) ;; *) WORKLOADS="$WORKLOADS empty" ;; esac

ensure_packages hyperfine:hyperfine /usr/bin/time:time gcc:gcc \
    bwbasic:bwbasic yabasic:yabasic brandy:brandy "$LUA":lua5.4
command -v hyperfine >/dev/null || { say "hyperfine is required"; exit 1; }
ensure_pelko
make_work

# Pelko's peak memory for every workload.
measure_memory() {
    local w
    available pelko && [ -x /usr/bin/time ] || return 0
    for w in $WORKLOADS; do
        (cd "$WORK" && /usr/bin/time -f %M -o "$WORK/out/$w.rss" "$PELKO" -S "-R=$(program_file pelko "$w")" \
            </dev/null >/dev/null 2>&1) || true
    done
}

# ---- Timing ----

# One timed run through hyperfine; appends the wall seconds to the times
# file and the CPU seconds (user + system) to the cpu file.
time_once() {
    local interp=$1 w=$2 json=$WORK/out/run.json user sys
    (cd "$WORK" && hyperfine -N -i -r 1 --style none --output null --export-json "$json" \
        "$(command_for "$interp" "$(program_file "$interp" "$w")")" >/dev/null 2>&1) || return 0
    sed -n 's/.*"mean": *\([0-9.eE+-]*\).*/\1/p' "$json" | head -n 1 >>"$WORK/times/$w.$interp"
    user=$(sed -n 's/.*"user": *\([0-9.eE+-]*\).*/\1/p' "$json" | head -n 1)
    sys=$(sed -n 's/.*"system": *\([0-9.eE+-]*\).*/\1/p' "$json" | head -n 1)
    [ -n "$user" ] && [ -n "$sys" ] && awk "BEGIN {print $user + $sys}" >>"$WORK/cpu/$w.$interp"
    return 0
}

# RUNS rounds; each round runs every workload under every interpreter once,
# so a slow drift of the machine spreads over all of them alike. The empty
# program runs three times a round: every net time subtracts its median,
# and Brandy's start alone varies by several milliseconds.
time_all() {
    local round w interp times k
    for ((round = 1; round <= RUNS; round++)); do
        say "round $round of $RUNS"
        for w in $WORKLOADS; do
            times=1
            [ "$w" = empty ] && times=3
            for interp in $INTERPRETERS; do
                runnable "$interp" "$w" || continue
                for ((k = 0; k < times; k++)); do time_once "$interp" "$w"; done
            done
        done
    done
}

# Median of the seconds in a file, printed in milliseconds ("" when none).
median_ms() {
    [ -s "$1" ] || return 0
    sort -g "$1" | awk '{v[NR] = $1} END {m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f\n", m * 1000}'
}

# ---- The tables ----

# The time of a workload for an interpreter in milliseconds: the median, or
# with "net" the median less the median of its empty program ("" when either
# is missing); $4 the folder of the times (times: wall, cpu: user + system).
time_of() {
    local kind=$1 w=$2 interp=$3 dir=$4 m e
    m=$(median_ms "$WORK/$dir/$w.$interp")
    [ "$kind" = net ] || { echo "$m"; return; }
    e=$(median_ms "$WORK/$dir/empty.$interp")
    [ -n "$m" ] && [ -n "$e" ] && awk "BEGIN {printf \"%.1f\n\", $m - $e}"
    return 0
}

# One table: $1 "whole" or "net", $2 the times (times or cpu).
print_table() {
    local kind=$1 dir=$2 w interp m best pel lua c rss cell
    printf '%-9s' workload
    for interp in $INTERPRETERS; do printf '%10s' "$interp"; done
    printf '%12s%11s%9s%10s\n' "pelko/best" "pelko/lua" "pelko/c" "pelko MB"
    for w in $WORKLOADS; do
        # Starting and ending is what the empty program measures: nothing is left of it.
        [ "$kind" = net ] && case $w in empty | start) continue ;; esac
        printf '%-9s' "$w"
        best='' pel='' lua='' c=''
        for interp in $INTERPRETERS; do
            m=$(time_of "$kind" "$w" "$interp" "$dir")
            cell=${m:--}
            [ -e "$WORK/out/$w.$interp.bad" ] && cell="$cell!"
            printf '%10s' "$cell"
            case $interp in pelko) pel=$m ;; lua) lua=$m ;; c) c=$m ;; esac
            case " $BASIC_PEERS " in *" $interp "*)
                if [ -n "$m" ] && { [ -z "$best" ] || awk "BEGIN {exit !($m < $best)}"; }; then best=$m; fi ;;
            esac
        done
        rss=-
        [ -s "$WORK/out/$w.rss" ] && rss=$(tail -n 1 "$WORK/out/$w.rss" | awk '{printf "%.1f", $1 / 1024}')
        printf '%12s%11s%9s%10s\n' "$(ratio "$pel" "$best")" "$(ratio "$pel" "$lua")" "$(ratio "$pel" "$c")" "$rss"
    done
}

print_report() {
    local long base
    echo "Whole process (medians of $RUNS runs, the empty program's of $((3 * RUNS)), milliseconds):"
    print_table whole times
    long=$(median_ms "$WORK/times/long.pelko") base=$(median_ms "$WORK/times/longbase.pelko")
    [ -n "$long" ] && [ -n "$base" ] && printf 'pelko long / longbase: %s\n' "$(ratio "$long" "$base")"
    echo
    echo "Net (each workload less the same interpreter's empty program, milliseconds):"
    print_table net times
    echo
    echo "Net CPU (user + system, each workload less the same interpreter's empty program, milliseconds):"
    print_table net cpu
    echo "best: the fastest of $BASIC_PEERS; \"!\": a result that did not match C's; \"-\": not run."
    echo "Machine: $(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo 2>/dev/null)"
}

prepare
check_all
measure_memory
time_all
print_report
