#!/usr/bin/env bash
# Benchmark suite: runs each workload under Pelko, bwBASIC, yabasic, Brandy
# and as C with long double, alternating, and prints one table of medians
# with Pelko's ratios and its peak memory.
#
# Usage: bench/run.sh            (from anywhere; needs root or sudo to install)
# Environment:
#   PELKO=path   the Pelko binary (default: build/pelko, built in Release if missing)
#   RUNS=n       timed runs of every program (default 5)
#   SKIP="..."   interpreters to leave out, e.g. SKIP=bwbasic (it takes minutes)
#   ONLY="..."   workloads to run, e.g. ONLY="loop primes"
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BENCH=$ROOT/bench
PELKO=${PELKO:-$ROOT/build/pelko}
RUNS=${RUNS:-5}
SKIP=${SKIP:-}
ALL_WORKLOADS="loop arith gosub string math primes long longbase load start"
WORKLOADS=${ONLY:-$ALL_WORKLOADS}
INTERPRETERS="pelko bwbasic yabasic brandy c"
OTHERS="bwbasic yabasic brandy"
# A program that has not finished its check run by then is taken as hung.
CHECK_TIMEOUT=300
# Lines of the long-program and load workloads.
LONG_REM_LINES=3000
LOAD_LINES=10000

# Brandy draws through SDL and libcaca; the null driver keeps it headless.
export CACA_DRIVER=null

say() { printf '%s\n' "$*" >&2; }

# Runs apt-get as root, through sudo when we are not root.
apt_get() {
    if [ "$(id -u)" -eq 0 ]; then apt-get "$@"; elif command -v sudo >/dev/null; then sudo apt-get "$@"; else return 1; fi
}

# Installs the Debian packages whose commands are missing (one update first).
APT_UPDATED=
ensure_packages() {
    local missing=() cmd pkg pair
    for pair in "$@"; do
        cmd=${pair%%:*} pkg=${pair#*:}
        [ -x "$cmd" ] || command -v "$cmd" >/dev/null 2>&1 || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    say "installing: ${missing[*]}"
    if [ -z "$APT_UPDATED" ]; then apt_get update -qq >/dev/null || true; APT_UPDATED=1; fi
    DEBIAN_FRONTEND=noninteractive apt_get install -y -qq "${missing[@]}" >/dev/null ||
        say "could not install ${missing[*]}; going on without"
}

ensure_packages hyperfine:hyperfine /usr/bin/time:time gcc:gcc \
    bwbasic:bwbasic yabasic:yabasic brandy:brandy
command -v hyperfine >/dev/null || { say "hyperfine is required"; exit 1; }

if [ ! -x "$PELKO" ]; then
    say "building Pelko (Release) into $ROOT/build"
    cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$ROOT/build" -j4 --target pelko >/dev/null
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/pelko-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK"/{pelko,bwbasic,yabasic,brandy,c,times,out}

# True when the interpreter is installed and not skipped.
available() {
    case " $SKIP " in *" $1 "*) return 1 ;; esac
    case $1 in
        pelko) [ -x "$PELKO" ] ;;
        c) command -v gcc >/dev/null ;;
        *) command -v "$1" >/dev/null ;;
    esac
}

# ---- Generated workloads: the long program and the 10000-line load ----

# The long-program loop, 300000 passes, after `rems` REM lines.
# $1 dialect, $2 number of REM lines.
write_long() {
    local dialect=$1 rems=$2 n
    for ((n = 1; n <= rems; n++)); do
        if [ "$dialect" = yabasic ]; then echo "$n rem filler line"; else echo "$n REM FILLER LINE"; fi
    done
    case $dialect in
        yabasic)
            printf '%s\n' "3001 k = 0" "3002 k = k + 1" "3003 if k < 300000 goto 3002" \
                '3004 print str$(k, "%.0f")' ;;
        *)
            printf '%s\n' "3001 K = 0" "3002 K = K + 1" "3003 IF K < 300000 THEN GOTO 3002" ;;
    esac
    case $dialect in
        pelko) echo "3004 PRINT K" ;;
        bwbasic) printf '%s\n' "3004 PRINT K" "3005 SYSTEM" ;;
        brandy) echo "3004 PROCresult(K)"; echo "3005 END"; sed -n '/^65000/,$p' "$BENCH/brandy/loop.bbc" ;;
    esac
}

# A program of LOAD_LINES lines whose first line ends it: loading is the work.
write_load() {
    local dialect=$1 n
    case $dialect in
        bwbasic) echo "1 SYSTEM" ;;
        yabasic) echo "1 end" ;;
        *) echo "1 END" ;;
    esac
    for ((n = 2; n <= LOAD_LINES; n++)); do
        case $((n % 4)) in
            0) echo "$n A = A + $n * 2" ;;
            1) if [ "$dialect" = yabasic ]; then echo "$n print \"LINE\" + str\$(A)"; else echo "$n PRINT \"LINE\"; A"; fi ;;
            2) if [ "$dialect" = yabasic ]; then echo "$n if A > 100 goto 1"; else echo "$n IF A > 100 THEN GOTO 1"; fi ;;
            3) echo "$n REM COMMENT TEXT" ;;
        esac
    done
}

# The program file of a workload for an interpreter ("" when there is none).
program_file() {
    local interp=$1 w=$2 ext
    case $interp in
        pelko) ext=bas ;; bwbasic) ext=bas ;; yabasic) ext=yab ;; brandy) ext=bbc ;; c) ext= ;;
    esac
    if [ "$interp" = c ]; then
        case $w in load) echo "" ;; longbase) echo "$WORK/c/long" ;; *) echo "$WORK/c/$w" ;; esac
        return
    fi
    echo "$WORK/$interp/$w.$ext"
}

# Copies the fixed programs, generates the others and compiles the C ones.
prepare() {
    local w d ext
    for w in loop arith gosub string math primes start; do
        cp "$BENCH/$w.bas" "$WORK/pelko/"
        cp "$BENCH/bwbasic/$w.bas" "$WORK/bwbasic/"
        cp "$BENCH/yabasic/$w.yab" "$WORK/yabasic/"
        cp "$BENCH/brandy/$w.bbc" "$WORK/brandy/"
    done
    for d in pelko bwbasic yabasic brandy; do
        case $d in yabasic) ext=yab ;; brandy) ext=bbc ;; *) ext=bas ;; esac
        write_long "$d" "$LONG_REM_LINES" >"$WORK/$d/long.$ext"
        write_long "$d" 0 >"$WORK/$d/longbase.$ext"
        write_load "$d" >"$WORK/$d/load.$ext"
    done
    if available c; then
        for w in loop arith gosub string math primes long start; do
            gcc -O2 -o "$WORK/c/$w" "$BENCH/c/$w.c" -lm
        done
    fi
}

# The command line that runs a program (Pelko silent, stdin from /dev/null).
command_for() {
    local interp=$1 file=$2
    case $interp in
        pelko) echo "'$PELKO' -S '-R=$file'" ;;
        bwbasic) echo "bwbasic '$file'" ;;
        yabasic) echo "yabasic '$file'" ;;
        brandy) echo "brandy -quit '$file'" ;;
        c) echo "'$file'" ;;
    esac
}

# ---- Checking the results ----

# The result a program printed: the last non-empty output line as a whole
# number; Pelko's between "* Ready *" and "* Done *", Brandy's from its file,
# bwBASIC's after its banner.
result_of() {
    local interp=$1 file=$2 out=$WORK/out/last rc=0
    rm -f "$WORK/brandy.out"
    case $interp in
        pelko) (cd "$WORK" && timeout $CHECK_TIMEOUT "$PELKO" "-R=$file") </dev/null >"$out" 2>&1 || rc=$? ;;
        bwbasic) (cd "$WORK" && timeout $CHECK_TIMEOUT bwbasic "$file") </dev/null >"$out.raw" 2>&1 || rc=$?
            tr -d '\r' <"$out.raw" | grep -v -e '^Bywater BASIC' -e '^Copyright' >"$out" || true ;;
        yabasic) (cd "$WORK" && timeout $CHECK_TIMEOUT yabasic "$file") </dev/null >"$out" 2>&1 || rc=$? ;;
        brandy) (cd "$WORK" && timeout $CHECK_TIMEOUT brandy -quit "$file") </dev/null >/dev/null 2>&1 || rc=$?
            cp "$WORK/brandy.out" "$out" 2>/dev/null || : >"$out" ;;
        c) (cd "$WORK" && timeout $CHECK_TIMEOUT "$file") </dev/null >"$out" 2>&1 || rc=$? ;;
    esac
    if [ $rc -ne 0 ]; then echo "exit-$rc"; return; fi
    if [ "$interp" = pelko ]; then
        if grep -q '^\* Error' "$out"; then echo "error:$(grep -m1 '^\* Error' "$out")"; return; fi
        awk '/^\* Done \*/ {exit} on && NF {v = $1} /^\* Ready \*/ {on = 1} END {if (v == "") print "none"; else printf "%.0f\n", v}' "$out"
    else
        awk 'NF {v = $1} END {if (v == "") print "none"; else printf "%.0f\n", v}' "$out"
    fi
}

# Runs every program once: checks its result against C's (or, for load and
# start, that it ran cleanly) and records Pelko's peak memory.
check_all() {
    local w interp file want got
    for w in $WORKLOADS; do
        want=none
        file=$(program_file c "$w")
        if available c && [ -n "$file" ]; then want=$(result_of c "$file"); fi
        for interp in $INTERPRETERS; do
            available "$interp" || continue
            file=$(program_file "$interp" "$w")
            [ -n "$file" ] || continue
            got=$(result_of "$interp" "$file")
            echo "$got" >"$WORK/out/$w.$interp"
            if [ "$got" != "$want" ]; then
                say "check: $interp $w printed '$got', expected '$want'"
                echo bad >"$WORK/out/$w.$interp.bad"
            fi
        done
        if available pelko && [ -x /usr/bin/time ]; then
            (cd "$WORK" && /usr/bin/time -f %M -o "$WORK/out/$w.rss" "$PELKO" -S "-R=$(program_file pelko "$w")" \
                </dev/null >/dev/null 2>&1) || true
        fi
    done
}

# ---- Timing ----

# One timed run through hyperfine; appends the seconds to the times file.
time_once() {
    local interp=$1 w=$2 json=$WORK/out/run.json
    (cd "$WORK" && hyperfine -N -i -r 1 --style none --output null --export-json "$json" \
        "$(command_for "$interp" "$(program_file "$interp" "$w")")" >/dev/null 2>&1) || return 0
    sed -n 's/.*"mean": *\([0-9.eE+-]*\).*/\1/p' "$json" | head -n 1 >>"$WORK/times/$w.$interp"
}

# RUNS rounds; each round runs every workload under every interpreter once,
# so a slow drift of the machine spreads over all of them alike.
time_all() {
    local round w interp
    for ((round = 1; round <= RUNS; round++)); do
        say "round $round of $RUNS"
        for w in $WORKLOADS; do
            for interp in $INTERPRETERS; do
                available "$interp" || continue
                [ -n "$(program_file "$interp" "$w")" ] || continue
                [ -e "$WORK/out/$w.$interp" ] && case $(cat "$WORK/out/$w.$interp") in exit-*) continue ;; esac
                time_once "$interp" "$w"
            done
        done
    done
}

# Median of the seconds in a file, printed in milliseconds ("" when none).
median_ms() {
    [ -s "$1" ] || return 0
    sort -g "$1" | awk '{v[NR] = $1} END {m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f\n", m * 1000}'
}

# ---- The table ----

print_table() {
    local w interp m best pel c ratio_best ratio_c rss cell
    printf '%-9s' workload
    for interp in $INTERPRETERS; do printf '%10s' "$interp"; done
    printf '%12s%9s%10s\n' "pelko/best" "pelko/c" "pelko MB"
    for w in $WORKLOADS; do
        printf '%-9s' "$w"
        best=
        for interp in $INTERPRETERS; do
            m=$(median_ms "$WORK/times/$w.$interp")
            cell=${m:--}
            [ -e "$WORK/out/$w.$interp.bad" ] && cell="$cell!"
            printf '%10s' "$cell"
            eval "med_$interp=\$m"
            case " $OTHERS " in *" $interp "*)
                if [ -n "$m" ] && { [ -z "$best" ] || awk "BEGIN {exit !($m < $best)}"; }; then best=$m; fi ;;
            esac
        done
        pel=$med_pelko c=$med_c
        ratio_best=- ratio_c=- rss=-
        [ -n "$pel" ] && [ -n "$best" ] && ratio_best=$(awk "BEGIN {printf \"%.2f\", $pel / $best}")
        [ -n "$pel" ] && [ -n "$c" ] && ratio_c=$(awk "BEGIN {printf \"%.2f\", $pel / $c}")
        [ -s "$WORK/out/$w.rss" ] && rss=$(tail -n 1 "$WORK/out/$w.rss" | awk '{printf "%.1f", $1 / 1024}')
        printf '%12s%9s%10s\n' "$ratio_best" "$ratio_c" "$rss"
    done
    local long base
    long=$(median_ms "$WORK/times/long.pelko") base=$(median_ms "$WORK/times/longbase.pelko")
    if [ -n "$long" ] && [ -n "$base" ]; then
        printf 'pelko long / longbase: %s\n' "$(awk "BEGIN {printf \"%.2f\", $long / $base}")"
    fi
    echo "Medians of $RUNS runs in milliseconds; \"!\" marks a program whose result did not match C's."
    echo "Machine: $(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo 2>/dev/null)"
}

prepare
check_all
time_all
print_table
