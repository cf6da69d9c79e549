#!/usr/bin/env bash
# The web build's figures: the workloads under Node (the WebAssembly build of
# the same sources) against the x86-64 build on this machine, whole process
# and net of the empty program, medians of RUNS runs; then the page's own
# figures in headless chromium (bench/web_page.mjs).
# Usage: bench/web.sh   (after cmake --workflow --preset web and the default build)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
RUNS=${RUNS:-5}
NATIVE=${PELKO:-$ROOT/build/pelko}
NODE_PELKO=$ROOT/build-web/wasm/pelko
[ -x "$NATIVE" ] && [ -x "$NODE_PELKO" ] || { echo "build build/pelko and build-web first" >&2; exit 1; }

# Median wall time in milliseconds of RUNS runs of a program.
time_ms() {
    local bin=$1 prog=$2 i s e times=()
    for ((i = 0; i < RUNS; ++i)); do
        s=$(date +%s%N)
        "$bin" -S "-R=$prog" </dev/null >/dev/null
        e=$(date +%s%N)
        times+=($(( (e - s) / 1000000 )))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (RUNS + 1) / 2 ))p"
}

printf '%-8s %10s %10s %10s %10s %8s\n' workload x86-64 node x86-net node-net ratio
e_nat=$(time_ms "$NATIVE" "$ROOT/bench/empty.bas")
e_node=$(time_ms "$NODE_PELKO" "$ROOT/bench/empty.bas")
printf '%-8s %10s %10s\n' empty "$e_nat" "$e_node"
for w in loop arith primes; do
    n=$(time_ms "$NATIVE" "$ROOT/bench/$w.bas")
    j=$(time_ms "$NODE_PELKO" "$ROOT/bench/$w.bas")
    dn=$(( n - e_nat > 0 ? n - e_nat : 1 )); dj=$(( j - e_node ))
    printf '%-8s %10s %10s %10s %10s %8s\n' "$w" "$n" "$j" "$dn" "$dj" "$(awk "BEGIN{printf \"%.1f\", $dj/$dn}")"
done

echo
echo "The page (headless chromium, site served on 127.0.0.1):"
(cd "$ROOT" && RUNS=$RUNS node bench/web_page.mjs build-web/site)
