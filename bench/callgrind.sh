#!/usr/bin/env bash
# Instruction counts: runs each workload once under callgrind for Pelko and
# Lua 5.4 and prints the instructions the whole process executed, in
# millions, beside the same less the interpreter's empty program (net), with
# Pelko's ratio to Lua. Instruction counts hardly move with the machine's
# load, so one run is enough.
#
# Usage: bench/callgrind.sh
# Environment:
#   PELKO=path     the Pelko binary (default: build/pelko, built in Release if missing)
#   LUA=command    the Lua interpreter (default: lua5.4)
#   ONLY="..."     workloads (default: all but load and start; the empty program always runs)
#   KEEP=folder    keeps callgrind's output files there (callgrind.W.I), for callgrind_annotate
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=bench/lib.sh
. "$ROOT/bench/lib.sh"
WORKLOADS=${ONLY:-loop arith gosub string math primes long longbase}
case " $WORKLOADS " in *" empty "*) ;; *) WORKLOADS="$WORKLOADS empty" ;; esac
INTERPRETERS="pelko lua"
KEEP=${KEEP:-}

ensure_packages valgrind:valgrind "$LUA":lua5.4
command -v valgrind >/dev/null || { say "valgrind is required"; exit 1; }
ensure_pelko
make_work
[ -n "$KEEP" ] && mkdir -p "$KEEP"

# Runs one program under callgrind; stores the instruction count in out/W.I.ir.
count_once() {
    local interp=$1 w=$2 log=$WORK/out/valgrind.log dump=$WORK/out/callgrind.out
    [ -n "$KEEP" ] && dump=$KEEP/callgrind.$w.$interp
    # The command line is a quoted string; eval splits it as the shell would.
    if (cd "$WORK" && eval "valgrind --tool=callgrind --log-file='$log' --callgrind-out-file='$dump' \
            $(command_for "$interp" "$(program_file "$interp" "$w")")" </dev/null >/dev/null 2>&1); then
        sed -n 's/^==[0-9]*== Collected : *\([0-9]*\).*/\1/p' "$log" | head -n 1 >"$WORK/out/$w.$interp.ir"
    else
        say "callgrind: $interp $w failed (see valgrind's log)"
    fi
}

# The count of a workload in millions, or with "net" less the empty
# program's ("" when either is missing).
millions() {
    local kind=$1 w=$2 interp=$3 n e
    n=$(cat "$WORK/out/$w.$interp.ir" 2>/dev/null || true)
    [ -n "$n" ] || return 0
    if [ "$kind" = net ]; then
        e=$(cat "$WORK/out/empty.$interp.ir" 2>/dev/null || true)
        [ -n "$e" ] || return 0
        n=$((n - e))
    fi
    awk "BEGIN {printf \"%.1f\", $n / 1e6}"
}

prepare
check_all
for w in $WORKLOADS; do
    for interp in $INTERPRETERS; do
        runnable "$interp" "$w" || continue
        say "callgrind: $interp $w"
        count_once "$interp" "$w"
    done
done

printf '%-9s%10s%10s%11s%12s%12s%11s\n' workload pelko lua pelko/lua "pelko net" "lua net" pelko/lua
for w in $WORKLOADS; do
    p=$(millions whole "$w" pelko) l=$(millions whole "$w" lua)
    printf '%-9s%10s%10s%11s' "$w" "${p:--}" "${l:--}" "$(ratio "$p" "$l")"
    if [ "$w" = empty ]; then echo; continue; fi
    p=$(millions net "$w" pelko) l=$(millions net "$w" lua)
    printf '%12s%12s%11s\n' "${p:--}" "${l:--}" "$(ratio "$p" "$l")"
done
echo "Instructions in millions (callgrind, whole process; net: less the empty program)."
[ -n "$KEEP" ] && echo "callgrind output in $KEEP"
exit 0
