# Shared by bench/run.sh and bench/callgrind.sh: the interpreters, the
# programs of every workload (copied or generated into a work folder), how
# each interpreter runs a program and how its result is read back.
# Source it after setting ROOT; it sets BENCH, PELKO, LUA and the lists.
# shellcheck shell=bash disable=SC2034  # the lists are for the scripts that source this

BENCH=$ROOT/bench
PELKO=${PELKO:-$ROOT/build/pelko}
LUA=${LUA:-lua5.4}
SKIP=${SKIP:-}
# "empty" prints 0 and ends: the cost of starting, printing and ending,
# which the net times take off every other workload.
ALL_WORKLOADS="loop arith gosub string math primes long longbase load start empty"
INTERPRETERS="pelko bwbasic yabasic brandy lua c"
# The BASIC peers Pelko is compared with.
BASIC_PEERS="bwbasic yabasic brandy"
# A program that has not finished its check run by then is taken as hung.
CHECK_TIMEOUT=${CHECK_TIMEOUT:-300}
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

# Builds build/pelko in Release when PELKO names no program.
ensure_pelko() {
    [ -x "$PELKO" ] && return 0
    say "building Pelko (Release) into $ROOT/build"
    cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$ROOT/build" -j4 --target pelko >/dev/null
}

# A new work folder, removed on exit.
make_work() {
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/pelko-bench.XXXXXX")
    trap 'rm -rf "$WORK"' EXIT
    mkdir -p "$WORK"/{pelko,bwbasic,yabasic,brandy,lua,c,times,cpu,out}
}

# True when the interpreter is installed and not skipped.
available() {
    case " $SKIP " in *" $1 "*) return 1 ;; esac
    case $1 in
        pelko) [ -x "$PELKO" ] ;;
        c) command -v gcc >/dev/null ;;
        lua) command -v "$LUA" >/dev/null ;;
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
# Lua's lines are the same statements; its first one returns.
write_load() {
    local dialect=$1 n
    case $dialect in
        bwbasic) echo "1 SYSTEM" ;;
        yabasic) echo "1 end" ;;
        lua) echo "do return end" ;;
        *) echo "1 END" ;;
    esac
    for ((n = 2; n <= LOAD_LINES; n++)); do
        if [ "$dialect" = lua ]; then
            case $((n % 4)) in
                0) echo "A = A + $n * 2" ;;
                1) echo "print(\"LINE\", A)" ;;
                2) echo "if A > 100 then return end" ;;
                3) echo "-- COMMENT TEXT" ;;
            esac
            continue
        fi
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
        pelko) ext=bas ;; bwbasic) ext=bas ;; yabasic) ext=yab ;; brandy) ext=bbc ;; lua) ext=lua ;; c) ext= ;;
    esac
    if [ "$interp" = c ]; then
        case $w in load) echo "" ;; longbase) echo "$WORK/c/long" ;; *) echo "$WORK/c/$w" ;; esac
        return
    fi
    echo "$WORK/$interp/$w.$ext"
}

# Copies the fixed programs, generates the others and compiles the C ones.
# Lua's long program has no comment lines to skip, so long and longbase
# are the same program there.
prepare() {
    local w d ext
    for w in loop arith gosub string math primes start empty; do
        cp "$BENCH/$w.bas" "$WORK/pelko/"
        cp "$BENCH/bwbasic/$w.bas" "$WORK/bwbasic/"
        cp "$BENCH/yabasic/$w.yab" "$WORK/yabasic/"
        cp "$BENCH/brandy/$w.bbc" "$WORK/brandy/"
        cp "$BENCH/lua/$w.lua" "$WORK/lua/"
    done
    for d in pelko bwbasic yabasic brandy; do
        case $d in yabasic) ext=yab ;; brandy) ext=bbc ;; *) ext=bas ;; esac
        write_long "$d" "$LONG_REM_LINES" >"$WORK/$d/long.$ext"
        write_long "$d" 0 >"$WORK/$d/longbase.$ext"
        write_load "$d" >"$WORK/$d/load.$ext"
    done
    cp "$BENCH/lua/longprog.lua" "$WORK/lua/long.lua"
    cp "$BENCH/lua/longprog.lua" "$WORK/lua/longbase.lua"
    write_load lua >"$WORK/lua/load.lua"
    if available c; then
        for w in loop arith gosub string math primes long start empty; do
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
        lua) echo "'$LUA' '$file'" ;;
        c) echo "'$file'" ;;
    esac
}

# The result a program printed: the last non-empty output line, rounded down
# to a whole number; Pelko's between "* Ready *" and "* Done *", Brandy's
# from its file, bwBASIC's after its banner.
result_of() {
    local interp=$1 file=$2 out=$WORK/out/last rc=0
    local whole='function whole(v) { f = int(v); if (f > v) f -= 1; return sprintf("%.0f", f) }'
    rm -f "$WORK/brandy.out"
    case $interp in
        pelko) (cd "$WORK" && timeout "$CHECK_TIMEOUT" "$PELKO" "-R=$file") </dev/null >"$out" 2>&1 || rc=$? ;;
        bwbasic) (cd "$WORK" && timeout "$CHECK_TIMEOUT" bwbasic "$file") </dev/null >"$out.raw" 2>&1 || rc=$?
            tr -d '\r' <"$out.raw" | grep -v -e '^Bywater BASIC' -e '^Copyright' >"$out" || true ;;
        yabasic) (cd "$WORK" && timeout "$CHECK_TIMEOUT" yabasic "$file") </dev/null >"$out" 2>&1 || rc=$? ;;
        brandy) (cd "$WORK" && timeout "$CHECK_TIMEOUT" brandy -quit "$file") </dev/null >/dev/null 2>&1 || rc=$?
            cp "$WORK/brandy.out" "$out" 2>/dev/null || : >"$out" ;;
        lua) (cd "$WORK" && timeout "$CHECK_TIMEOUT" "$LUA" "$file") </dev/null >"$out" 2>&1 || rc=$? ;;
        c) (cd "$WORK" && timeout "$CHECK_TIMEOUT" "$file") </dev/null >"$out" 2>&1 || rc=$? ;;
    esac
    if [ $rc -ne 0 ]; then echo "exit-$rc"; return; fi
    if [ "$interp" = pelko ]; then
        if grep -q '^\* Error' "$out"; then echo "error:$(grep -m1 '^\* Error' "$out")"; return; fi
        awk "$whole"' /^\* Done \*/ {exit} on && NF {v = $1} /^\* Ready \*/ {on = 1} END {if (v == "") print "none"; else print whole(v)}' "$out"
    else
        awk "$whole"' NF {v = $1} END {if (v == "") print "none"; else print whole(v)}' "$out"
    fi
}

# Checks every program once against C's result (or, for load and start,
# that it ran cleanly). Marks a wrong result with out/W.I.bad and keeps the
# result in out/W.I (a crash or time-out as "exit-N").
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
    done
}

# True when the program exists and its check run did not crash or hang.
runnable() {
    local interp=$1 w=$2
    available "$interp" || return 1
    [ -n "$(program_file "$interp" "$w")" ] || return 1
    [ -e "$WORK/out/$w.$interp" ] && case $(cat "$WORK/out/$w.$interp") in exit-*) return 1 ;; esac
    return 0
}

# "a / b" with two decimals, or "-" when either is missing or not above 0.
ratio() {
    if [ -n "$1" ] && [ -n "$2" ] && awk "BEGIN {exit !($1 > 0 && $2 > 0)}"; then
        awk "BEGIN {printf \"%.2f\", $1 / $2}"
    else
        echo -
    fi
}
