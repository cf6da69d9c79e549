#!/usr/bin/env bash
# Builds the Debian package and the tar.gz with the hardening flags (the
# target "package"), unpacks the package into a temporary root and checks
# it: lintian finds no error or warning (and no hardening note), the layout,
# the package fields, the manual page's release date, the installed
# program's first session, and that HELP finds the installed help page.
# Usage: tests/package/check.sh [BUILD_DIR]   (default: build-package)
set -u

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$repo/build-package}
root=$(mktemp -d /tmp/pelko-package.XXXXXX)
trap 'rm -rf "$root"' EXIT

passed=0
failed=0
ok() { echo "ok   $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1"; failed=$((failed + 1)); }
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit $?
}

echo "== building the package in $build"
if ! cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELKO_BUILD_TESTS=OFF -DPELKO_HARDENING=ON \
       >"$root/build.log" 2>&1 ||
   ! cmake --build "$build" -j4 >>"$root/build.log" 2>&1 ||
   ! cmake --build "$build" --target package >>"$root/build.log" 2>&1; then
  cat "$root/build.log"
  fail "the package builds"
  finish
fi
deb=$(ls -t "$build"/pelko_*.deb 2>/dev/null | head -n 1)
if [ -z "$deb" ]; then
  fail "cpack wrote a pelko_*.deb"
  finish
fi
ok "the package builds: $(basename "$deb")"
tgz=$(ls -t "$build"/pelko-*.tar.gz 2>/dev/null | head -n 1)
if [ -n "$tgz" ] && tar -tzf "$tgz" | grep -q '/bin/pelko$'; then
  ok "the tar.gz holds the program: $(basename "$tgz")"
else
  fail "the target package wrote no pelko-*.tar.gz with the program"
fi

[ "$(dpkg-deb -f "$deb" Package)" = pelko ] && ok "package name" || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = 0.10 ] && ok "package version 0.10" || fail "package version"
dpkg-deb -f "$deb" Depends | grep -q libc6 && ok "depends on libc6" || fail "Depends lacks libc6"
dpkg-deb -f "$deb" Description | grep -q '^ *;' && fail "a Description line starts with ;" || ok "Description lines"

# lintian: no error and no warning; the hardening notes are only
# informational, so they are looked for by name.
if command -v lintian >/dev/null; then
  tags=$(lintian --fail-on error,warning --display-info "$deb" 2>"$root/lintian.err")
  status=$?
  bad=$(printf '%s\n' "$tags" | grep -E '^(E|W): |^I: [^ ]+ hardening-')
  if [ "$status" -eq 0 ] && [ -z "$bad" ]; then
    ok "lintian finds no error, warning or hardening note"
  else
    fail "lintian (exit $status): $tags $(grep -v 'root privileges' "$root/lintian.err")"
  fi
else
  fail "lintian is not installed (apt-get install lintian)"
fi

dpkg-deb -x "$deb" "$root/fs"
for f in usr/bin/pelko usr/share/doc/pelko/examples/pelko-send usr/share/doc/pelko/examples/numbered.bas; do
  [ -x "$root/fs/$f" ] && ok "/$f is executable" || fail "/$f is missing or not executable"
done
for f in usr/share/man/man1/pelko.1.gz usr/share/doc/pelko/copyright usr/share/doc/pelko/changelog.gz \
         usr/share/pelko/pelko-help.html \
         usr/share/doc/pelko/examples/guess.bas usr/share/doc/pelko/examples/primes.bas \
         usr/share/doc/pelko/examples/colours.bas usr/share/doc/pelko/examples/loan.bas \
         usr/share/doc/pelko/examples/remote.bas; do
  [ -s "$root/fs/$f" ] && ok "/$f" || fail "/$f is missing"
done
changelog_version=$(gzip -dc "$root/fs/usr/share/doc/pelko/changelog.gz" 2>/dev/null |
  sed -n '1s/^pelko (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$(dpkg-deb -f "$deb" Version)" ] && ok "the changelog's latest entry is the package version" ||
  fail "the changelog's latest entry is '$changelog_version'"

# The manual page carries the date of the release, the changelog's latest entry.
release=$(gzip -dc "$root/fs/usr/share/doc/pelko/changelog.gz" 2>/dev/null | sed -n 's/^ -- .*  ..., \(.*\) ..:..:.. .*/\1/p' | head -n 1)
page_date=$(gzip -dc "$root/fs/usr/share/man/man1/pelko.1.gz" | sed -n 's/^\.TH PELKO 1 "\([^"]*\)".*/\1/p')
[ -n "$release" ] && [ "$page_date" = "$(date -u -d "$release" +%Y-%m-%d)" ] &&
  ok "the manual page's date is the release's ($page_date)" || fail "manual page date '$page_date', release '$release'"
grep -q '^License: Expat$' "$root/fs/usr/share/doc/pelko/copyright" && ok "the copyright file names the Expat licence" ||
  fail "the copyright file names no Expat licence"

if command -v man >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/fs/usr/share/man/man1/pelko.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] && ok "the manual page formats without warnings" || fail "manual page: $warnings"
fi

# The installed program's first session, exactly as the user sees it.
expected=$(printf '\nPelko Interpreter for OS/2 and Windows - Version 0.10\n\n* Ready *\n\n> PRINT 1\n1\n> BYE\n\n* Goodbye *\n\n')
actual=$(cd "$root" && printf 'PRINT 1\nBYE\n' | env -u LANG -u LC_ALL -u TERM "$root/fs/usr/bin/pelko")
status=$?
if [ "$actual" = "$expected" ] && [ "$status" -eq 0 ]; then
  ok "the installed program runs a session"
else
  fail "the installed program's session (exit $status):"
  printf '%s\n' "$actual"
fi

# The installed script example runs through its "#!" line, finding the
# installed interpreter in PATH.
actual=$(cd "$root" && printf 'one\ntwo\n' | env -u LANG -u LC_ALL -u TERM PATH="$root/fs/usr/bin:$PATH" \
  "$root/fs/usr/share/doc/pelko/examples/numbered.bas")
if [ "$actual" = "$(printf '     1  one\n     2  two')" ]; then
  ok "the installed numbered.bas runs as a script"
else
  fail "the installed numbered.bas as a script wrote:"
  printf '%s\n' "$actual"
fi

# HELP opens the installed page: the browser records the address it got.
cat >"$root/browser" <<'EOF'
#!/bin/sh
printf '%s\n' "$1" > "$(dirname "$0")/browser.out"
EOF
chmod +x "$root/browser"
page="file://$root/fs/usr/share/pelko/pelko-help.html"
query="/index.php?module=Wiki&func=view&tag="
for lang in C:Eng de_DE.UTF-8:Deu; do
  rm -f "$root/browser.out"
  (cd "$root" && printf 'HELP\nBYE\n' |
    env -u PELKO_HELP_URL -u LC_ALL -u LC_MESSAGES -u TERM LANG="${lang%%:*}" BROWSER="$root/browser" \
      "$root/fs/usr/bin/pelko" >/dev/null)
  for _ in $(seq 50); do [ -s "$root/browser.out" ] && break; sleep 0.1; done
  want="$page#$query"PelkoOnlineHelp"${lang##*:}"
  got=$(cat "$root/browser.out" 2>/dev/null)
  [ "$got" = "$want" ] && ok "HELP under LANG=${lang%%:*} opens the installed page" ||
    fail "HELP under LANG=${lang%%:*} opened '$got', not '$want'"
done

finish
