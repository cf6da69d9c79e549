#!/usr/bin/env bash
# Runs the whole transcript suite once with every interpreter session under
# valgrind's memcheck: no invalid access, no use of uninitialised memory and
# no leak at exit (definite, indirect or possible) may occur.
#
# Only valgrind's reports decide. A session's text may differ from its
# transcript under valgrind, which computes long double with 64-bit
# precision and cannot report a failed program start through posix_spawn;
# such sessions are listed, but they fail the run only when they hang.
#
#   tests/valgrind.sh [ctest -R pattern]
#
# A build of its own (PELKO_VALGRIND_BUILD, default build-valgrind) holds the
# interpreter as pelko.real and, in its place, a wrapper that starts it under
# valgrind; the transcript runner then runs the wrapper as it would run the
# interpreter. Each session writes its report to the log folder; any session
# with an error fails the run and its report is shown.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
pattern=${1:-Transcripts}
build=${PELKO_VALGRIND_BUILD:-$root/build-valgrind}
logs="$build/valgrind-logs"

command -v valgrind >/dev/null || { echo "valgrind: not installed" >&2; exit 1; }

# No sanitizers (they do not mix with valgrind); -O1 keeps it quick enough.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DPELKO_SANITIZE=OFF -DPELKO_TSAN=OFF >/dev/null
cmake --build "$build" -j4 --target pelko pelko_transcripts

# The wrapper takes the interpreter's place, so that {BIN} and the program's
# own directory stay the build folder.
cp "$build/pelko" "$build/pelko.real"
# The report goes to a descriptor opened here, above the standard ones: a log
# file that valgrind opened itself would take the lowest free descriptor, so a
# session started with its standard output closed would write into the report.
cat >"$build/pelko.wrapper" <<EOF
#!/bin/sh
exec 9>"$logs/session.\$\$.log"
exec valgrind --quiet --tool=memcheck --error-exitcode=99 --leak-check=full \\
  --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \\
  --track-origins=yes --suppressions="$root/tests/valgrind.supp" --log-fd=9 "$build/pelko.real" "\$@"
EOF
chmod +x "$build/pelko.wrapper"
mv -f "$build/pelko.wrapper" "$build/pelko"

rm -rf "$logs"
mkdir -p "$logs"
status=0
# The runner's own time limit per session (60 s) still applies.
ctest --test-dir "$build" -R "$pattern" -j "${PELKO_VALGRIND_JOBS:-4}" --output-on-failure \
  >"$logs/ctest.out" 2>&1 || true
if grep -q 'did not end within' "$logs/ctest.out"; then
  echo "valgrind: a session did not end in time" >&2
  grep -B2 'did not end within' "$logs/ctest.out" >&2
  status=1
fi
differs=$(sed -n 's/^.*Session\/\([A-Za-z0-9_]*\) .*(Failed)$/\1/p' "$logs/ctest.out" | sort -u | tr '\n' ' ')
[ -n "$differs" ] && echo "valgrind: sessions whose text differs under valgrind: $differs"

# The wrapper is replaced by the real program at the next build; put it back
# now so the build folder is usable as it is.
mv -f "$build/pelko.real" "$build/pelko"

sessions=$(find "$logs" -name 'session.*.log' | wc -l)
bad=0
for f in "$logs"/session.*.log; do
  [ -s "$f" ] || continue  # --quiet: an empty report is a clean session
  bad=$((bad + 1))
  echo "== $f" >&2
  cat "$f" >&2
done
echo "valgrind: $sessions sessions, $bad with errors"
[ "$sessions" -gt 0 ] || { echo "valgrind: no session ran" >&2; exit 1; }
[ $bad -eq 0 ] && exit $status
exit 1
