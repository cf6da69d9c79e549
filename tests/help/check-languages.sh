#!/usr/bin/env bash
# Loads the help page in headless chromium with the addresses HELP opens and
# checks which language it shows: German for the tag PelkoOnlineHelpDeu,
# English for every other fragment. Screenshots stay in the work directory.
# Usage: check-languages.sh PAGE WORKDIR. Exit 77 (skipped) without chromium.
set -u

page=$1
work=$2

browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "chromium is not installed: skipped"
  exit 77
fi
if [ ! -f "$page" ]; then
  echo "no help page at $page"
  exit 1
fi

rm -rf "$work"
mkdir -p "$work"
page_url="file://$(cd "$(dirname "$page")" && pwd)/$(basename "$page")"
query="/index.php?module=Wiki&func=view&tag="

flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --disable-dev-shm-usage --hide-scrollbars --window-size=1100,900)
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)

# Runs chromium once with a fresh profile; its chatter goes to a log file.
run_browser() {
  local profile
  profile=$(mktemp -d "$work/profile.XXXXXX")
  timeout 90 "$browser" "${flags[@]}" --user-data-dir="$profile" "$@" 2>>"$work/chromium.log"
  local rc=$?
  rm -rf "$profile"
  return $rc
}

failures=0
# check NAME FRAGMENT LANGUAGE: the page opened with FRAGMENT shows LANGUAGE.
check() {
  local name=$1 fragment=$2 want=$3 other
  [ "$want" = de ] && other=en || other=de
  local dom="$work/$name.html"
  if ! run_browser --dump-dom "$page_url$fragment" >"$dom"; then
    echo "FAIL $name: chromium did not load the page"
    failures=$((failures + 1))
    return
  fi
  if ! grep -q "data-shown=\"$want\"" "$dom"; then
    echo "FAIL $name: the page does not show language $want"
    failures=$((failures + 1))
  elif ! grep -Eq "<section id=\"help-$other\"[^>]* hidden" "$dom" ||
       grep -Eq "<section id=\"help-$want\"[^>]* hidden" "$dom"; then
    echo "FAIL $name: the $other section is not the hidden one"
    failures=$((failures + 1))
  else
    echo "ok   $name: $want"
  fi
}

check german "#${query}PelkoOnlineHelpDeu" de
check english "#${query}PelkoOnlineHelpEng" en
check no-fragment "" en
check other-tag "#${query}SomethingElse" en

# Pictures of both languages as a person sees them (kept as test artefacts).
run_browser --screenshot="$work/help-de.png" "$page_url#${query}PelkoOnlineHelpDeu" >/dev/null
run_browser --screenshot="$work/help-en.png" "$page_url#${query}PelkoOnlineHelpEng" >/dev/null
for shot in help-de.png help-en.png; do
  if [ ! -s "$work/$shot" ]; then
    echo "FAIL screenshot $shot was not written"
    failures=$((failures + 1))
  fi
done

echo "$((4 + 2 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
