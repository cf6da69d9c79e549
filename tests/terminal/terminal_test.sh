#!/usr/bin/env bash
# Terminal behaviour under a real terminal emulator: each case drives the
# interpreter in a private tmux server with keys and polls capture-pane for
# the expected screen (up to 30 s). Usage: terminal_test.sh CASE PELKO
set -u
case_name=$1
pelko=$(realpath "$2")
send=$(realpath "$(dirname "$0")/../../examples/pelko-send")
command -v tmux >/dev/null || { echo "skipped: tmux is not installed"; exit 77; }

work=$(mktemp -d)
sock="$work/tmux.sock"  # a server of our own, its socket gone with $work
tm() { tmux -S "$sock" -f /dev/null "$@"; }
cleanup() { tm kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  echo "--- screen:"
  screen
  exit 1
}
screen() { tm capture-pane -p -t t; }
keys() { tm send-keys -t t "$@"; }
last_line() { screen | sed '/^ *$/d' | tail -n 1; }
# Polls until the command succeeds; fails the case after 30 s.
wait_until() {
  local what=$1
  shift
  for ((i = 0; i < 300; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  fail "timed out waiting for $what"
}
shows() { screen | grep -qE -- "$1"; }
last_is() { [ "$(last_line)" = "$1" ]; }
logged() { grep -qF -- "$1" "$work/out.log"; }
# A run of the row program is under way (its rows reach the bottom).
running() { last_line | grep -qE '^row [0-9]{3,} end ='; }

# A pane of the given size with an interactive shell, its output logged.
start() {
  tm new-session -d -x "${1:-80}" -y "${2:-25}" -s t \
    "cd '$work' && exec env -u PELKO_HISTORY HOME='$work' PS1='$ ' bash --norc --noprofile -i"
  tm pipe-pane -t t -o "cat >> '$work/out.log'"
  wait_until "the shell" last_is '$'
}
# Starts the interpreter at the shell prompt (with extra environment).
run_pelko() {
  keys "env PELKO_HISTORY='$work/history' $* '$pelko'" Enter
  wait_until "the interpreter" last_is '>'
}

case_ctrl_c() {
  start
  run_pelko
  # Long rows keep much output in flight when Ctrl+C comes.
  keys '10 PRINT "row ";I;" end ";"'"$(printf '%.0s=' {1..55})"'"' Enter '20 I = I + 1' Enter '30 GOTO 10' Enter
  wait_until "the program" shows '^> 30 GOTO 10'
  for round in 1 2 3 4 5 6 7 8 9 10; do
    keys RUN Enter
    wait_until "the run" running
    keys C-c
    wait_until "the prompt after Ctrl+C" last_is '>'
    local before after
    before=$(screen)
    # Ctrl+L repaints from the screen model; the terminal must have shown it already.
    keys C-l x
    wait_until "the repaint" last_is '> x'
    after=$(screen | sed 's/^> x$/>/')
    [ "$before" = "$after" ] || {
      diff <(echo "$before") <(echo "$after")
      fail "round $round: the terminal did not show what the model holds"
    }
    keys BSpace
    wait_until "the empty field" last_is '>'
  done
}

# Ctrl+C inside a loop: CONTINUE goes on with the open loops. The inner loop
# is ended from the prompt, so the outer one goes on to its next round.
case_ctrl_c_continue() {
  start
  run_pelko
  keys '10 FOR I = 1 TO 3' Enter '20 FOR K = 1 TO 100000000' Enter '30 NEXT K' Enter
  keys '40 PRINT "round ";I' Enter '50 NEXT I' Enter RUN Enter
  wait_until "the run" last_is '> RUN'
  keys C-c
  wait_until "the prompt after Ctrl+C" last_is '>'
  keys 'K = 100000000' Enter CONTINUE Enter
  wait_until "the next round" shows '^round 1$'
  keys C-c
  wait_until "the prompt after the second Ctrl+C" last_is '>'
  shows 'Syntax error' && fail "CONTINUE lost the loops"
  shows '^round 2$' && fail "the inner loop ended early"
  return 0
}

case_stop_continue() {
  start
  run_pelko
  keys 'PRINT 12'
  wait_until "the field" last_is '> PRINT 12'
  keys C-z
  wait_until "the stop" shows 'Stopped'
  # The shell got its terminal back: what it echoes is plain.
  keys 'echo back'
  wait_until "the shell's echo" last_is '$ echo back'
  keys C-u fg Enter
  wait_until "the repaint after fg" last_is '> PRINT 12'
  shows 'Stopped' && fail "the screen was not repainted"
  # Raw mode again: Left moves in the field, nothing is echoed twice.
  keys 3 Left 4
  wait_until "the edited field" last_is '> PRINT 1243'
  keys Enter
  wait_until "the result" shows '^1243$'
  wait_until "the prompt" last_is '>'
}

case_resize() {
  start 80 25
  run_pelko
  keys '10 FOR I = 1 TO 17' Enter '20 PRINT "line ";I' Enter '30 NEXT I' Enter RUN Enter
  wait_until "the run" shows '^\* Done \*'
  keys 'PRINT 7'
  wait_until "the field" last_is '> PRINT 7'
  local full
  full=$(screen)
  : > "$work/out.log"
  tm resize-window -t t -x 60 -y 15
  wait_until "the repaint at 60x15" logged $'\e[1;15r'
  wait_until "the field on the last row" bash -c "[ \"\$(tmux -S '$sock' capture-pane -p -t t | sed -n 15p)\" = '> PRINT 7' ]"
  shows '^\* Done \*' || fail "the rows at the cursor were not kept"
  : > "$work/out.log"
  tm resize-window -t t -x 1 -y 1
  wait_until "the repaint at 1x1" logged $'\e[1;1r'
  : > "$work/out.log"
  tm resize-window -t t -x 80 -y 25
  wait_until "the repaint at 80x25" logged $'\e[1;24r'
  wait_until "the whole screen again" bash -c "[ \"\$(tmux -S '$sock' capture-pane -p -t t)\" = \"\$0\" ]" "$full"
  keys Enter
  wait_until "the result" shows '^7$'
}

case_keys_and_fields() {
  start
  run_pelko
  keys 'PRINT "ab' M-b 'c"' Enter
  wait_until "Alt+b ignored" shows '^abc$'
  keys '10 A$ = key$' Enter '20 B$ = key$' Enter '30 PRINT asc(A$);" ";asc(B$)' Enter \
    '40 IF asc(B$) <> 134 THEN GOTO 10' Enter RUN Enter
  keys PPage NPage F11 F12
  wait_until "the scan codes" shows '^0 134$'
  for want in '0 73' '0 81' '0 133'; do shows "^$want\$" || fail "no $want"; done
  wait_until "the end of the run" last_is '>'
  keys 'ScrCurPos(10,70)' Enter
  keys 'PRINT 12345' Enter
  wait_until "the whole line from a field at the row's end" shows '^12345$'
  keys ScrClear Enter 'INPUT A$' Enter Up z Enter 'PRINT "<";A$;">"' Enter
  wait_until "INPUT without history" shows '^<z>$'
}

case_history_and_tab() {
  start
  run_pelko
  keys 'PRINT 41' Enter 'PRINT 41' Enter 'INPUT A$' Enter 'typed' Enter BYE Enter
  wait_until "the shell" last_is '$'
  [ "$(cat "$work/history")" = $'PRINT 41\nINPUT A$\nBYE' ] || fail "history file: $(cat -A "$work/history")"
  [ "$(stat -c %a "$work/history")" = 600 ] || fail "history file mode"
  run_pelko
  keys Up Up
  wait_until "the earlier session's line" last_is '> INPUT A$'
  keys Escape
  wait_until "the empty field" last_is '>'
  keys 'COUNTER = 5' Enter pri Tab cou Tab
  wait_until "the completed line" last_is '> print counter'
  keys Enter
  wait_until "the result" shows '^5$'
  keys BYE Enter
  wait_until "the shell" last_is '$'
  keys "env -u PELKO_HISTORY XDG_STATE_HOME='$work/state' '$pelko'" Enter
  wait_until "the interpreter" last_is '>'
  keys 'PRINT 1' Enter BYE Enter
  wait_until "the shell" last_is '$'
  [ "$(stat -c %a "$work/state/pelko")" = 700 ] || fail "state directory mode"
  [ "$(cat "$work/state/pelko/history")" = $'PRINT 1\nBYE' ] || fail "state history"
  keys "env PELKO_HISTORY= XDG_STATE_HOME='$work/off' '$pelko'" Enter
  wait_until "the interpreter" last_is '>'
  keys BYE Enter
  wait_until "the shell" last_is '$'
  [ -e "$work/off" ] && fail "an empty PELKO_HISTORY still wrote a history"
  return 0
}

# A hang-up or SIGTERM while the history file is cut to its newest lines
# (a copy written beside it, then renamed over it) ends the interpreter
# and removes the copy. strace makes the rename fail and delivers the
# signal just then, while the copy exists.
case_history_rewrite_signal() {
  command -v strace >/dev/null || { echo "skipped: strace is not installed"; exit 77; }
  strace -f -o /dev/null true 2>/dev/null || { echo "skipped: strace cannot trace here"; exit 77; }
  [ "$(head -c 2 "$pelko")" = '#!' ] && { echo "skipped: the interpreter runs under an emulator"; exit 77; }
  local renames='?rename,?renameat,?renameat2'
  start
  for sig in HUP TERM; do
    seq -f 'PRINT %g' 1000 > "$work/history"
    keys "env PELKO_HISTORY='$work/history' strace -f -o /dev/null -e trace='$renames'" \
      " -e inject='$renames:error=EIO:signal=SIG$sig' '$pelko'" Enter
    wait_until "the interpreter" last_is '>'
    keys 'PRINT 1001' Enter
    wait_until "the shell after SIG$sig" last_is '$'
    keys 'echo "status $?"' Enter
    local want=$((128 + $(kill -l "$sig")))
    wait_until "the status" shows "^status $want$"
    local left
    left=$(cd "$work" && ls -d history?* 2>/dev/null)
    [ -z "$left" ] || fail "SIG$sig left $left beside the history"
    [ "$(wc -l < "$work/history")" = 1001 ] || fail "SIG$sig: the history is not whole"
  done
}

# Tab on a line number puts the stored line's listing in the field; a
# number without a line rings and stays; the edited line replaces the old.
case_tab_line_number() {
  start
  run_pelko
  keys '10 print   "A"' Enter '20 GOTO 10' Enter
  keys ' 10 ' Tab
  wait_until "the listing" last_is '> 10 print "A"'
  keys ';1' Enter
  keys '99' Tab
  wait_until "the bell" logged $'\a'
  last_is '> 99' || fail "a number without a line changed the field"
  keys BSpace BSpace 20 Tab
  wait_until "the second listing" last_is '> 20 goto 10'
  keys Enter LIST Enter
  wait_until "the listing of the program" shows '^10 print "A";1$'
  shows '^20 goto 10$' || fail "line 20 changed"
}

# AUTO offers numbered lines until Esc, Ctrl+C or a field of only its
# number; an existing line shows its listing. EDIT puts a line in the field.
case_auto_edit() {
  start
  run_pelko
  keys '20 PRINT "old"' Enter AUTO Enter
  wait_until "the first number" last_is '> 10'
  keys 'PRINT "ten"' Enter
  wait_until "line 20's listing" last_is '> 20 print "old"'
  keys Enter
  wait_until "the third number" last_is '> 30'
  keys Escape
  wait_until "the end of AUTO" last_is '>'
  keys 'AUTO 100,5' Enter 'A = 1' Enter
  wait_until "the next number" last_is '> 105'
  keys C-c
  wait_until "the end of AUTO by Ctrl+C" last_is '>'
  keys 'AUTO 200' Enter Enter
  wait_until "the end of AUTO by the number alone" last_is '>'
  keys 'EDIT 20' Enter
  wait_until "line 20 to edit" last_is '> 20 print "old"'
  keys Home Right Right 5 Enter LIST Enter
  wait_until "the edited line" shows '^205 print "old"$'
  for want in '10 print "ten"' '20 print "old"' '100 A =1'; do shows "^$want\$" || fail "no $want"; done
  shows '^(105|200) ' && fail "AUTO stored a line it should not"
  keys 'EDIT 30' Enter
  wait_until "the report" shows 'Line number <30> does not exist'
}

# A script at a terminal writes below the shell's rows and leaves them alone,
# also when the cursor is below the 24 rows of the text area; only its own
# ScrClear clears. Its reports and its INPUT field appear there too.
case_script_at_cursor() {
  start 80 30
  printf '10 PRINT "from the script"\n20 INPUT A$\n30 PRINT "got ";A$\n40 X = 1 +\n' > "$work/s.bas"
  printf '10 PRINT "gone"\n20 ScrClear\n30 PRINT "alone"\n' > "$work/c.bas"
  keys 'echo before' Enter
  wait_until "the shell's output" shows '^before$'
  keys "'$pelko' --script s.bas" Enter
  wait_until "the script's output" shows '^from the script$'
  keys typed Enter
  wait_until "the script's end" last_is '$'
  local want
  want=$(printf '%s\n' '$ echo before' 'before' "\$ '$pelko' --script s.bas" 'from the script' 'typed' \
    'got typed' 's.bas:4: Invalid factor' '    40 X =1 +' '$')
  [ "$(screen | sed '/^ *$/d')" = "$want" ] || fail "the script's rows are not below the shell's"
  # Down to the bottom of the pane, below the text area.
  keys 'for i in $(seq 30); do echo "line $i"; done' Enter
  wait_until "the full pane" shows '^line 30$'
  keys "'$pelko' --script s.bas" Enter
  wait_until "the script's output" shows '^from the script$'
  keys x Enter
  wait_until "the script's end" last_is '$'
  screen | grep -q '^line 30$' || fail "the shell's last row was overwritten"
  [ "$(screen | sed '/^ *$/d' | tail -n 6 | head -n 2)" = $'from the script\nx' ] ||
    fail "the script did not write at the bottom"
  keys clear Enter "'$pelko' --script c.bas" Enter
  wait_until "the cleared screen" shows '^alone$'
  wait_until "the script's end" last_is '$'
  shows 'gone|--script c.bas' && fail "ScrClear did not clear"
  return 0
}

# At a terminal the start clears the screen, so the line about an argument
# without effect stands on the screen's top row, above the start screen; a
# script, which does not clear, leaves it where standard error wrote it.
case_argument_notes() {
  start
  keys "'$pelko' x.bas" Enter
  wait_until "the interpreter" last_is '>'
  [ "$(screen | head -n 3)" = "$(printf '%s\n' \
    "pelko: ignoring 'x.bas' (to run it: pelko -R=x.bas, or pelko --script x.bas)" '' \
    'Pelko Interpreter for OS/2 and Windows - Version 0.10')" ] || fail "the note is not above the banner"
  keys BYE Enter
  wait_until "the shell" last_is '$'
  printf '10 PRINT "ran"\n' > "$work/s.bas"
  keys "'$pelko' -X --script s.bas" Enter
  wait_until "the script's end" last_is '$'
  [ "$(screen | sed '/^ *$/d' | tail -n 3 | head -n 2)" = \
    "$(printf '%s\n' "pelko: ignoring '-X' (unknown option; see pelko --help)" ran)" ] ||
    fail "the script's note is not above its output"
}

# A run started through the command channel gets every key typed at the
# terminal, the first one too: INPUT's answer and key$.
case_channel_keys() {
  start
  keys "env XDG_RUNTIME_DIR='$work' PELKO_HISTORY='$work/history' '$pelko' -P" Enter
  wait_until "the interpreter" last_is '>'
  keys '10 PRINT "ready"' Enter '20 INPUT A' Enter '30 PRINT "got ";A' Enter \
    '40 K$ = key$' Enter '50 PRINT "key ";K$' Enter
  wait_until "the program" shows '^> 50 PRINT'
  XDG_RUNTIME_DIR="$work" python3 "$send" RUN > "$work/reply" &
  wait_until "the run" shows '^ready$'
  keys 4 2 Enter
  wait_until "the answer" shows '^got 42$'
  keys x
  wait_until "the key" shows '^key x$'
  wait_until "the reply" grep -q OKAY "$work/reply"
  wait_until "the prompt" last_is '>'
  keys 'PRINT "after"' Enter
  wait_until "the prompt's own line" shows '^after$'
  shows '^> PRINT "after"$' || fail "a key reached the prompt"
}

# A line longer than a row: the field scrolls sideways (its tail in view
# while typing, its start after Home and after Enter) and the line is stored
# whole; Tab on its number offers all of it. A line past 255 characters is
# refused and nothing is stored.
case_long_lines() {
  start
  run_pelko
  local line tail head
  line="10 REM $(printf '%.0sx' {1..200})END"  # 210 characters
  tail="> ${line: -77}"
  head="> ${line:0:78}"
  keys "$line"
  wait_until "the line's tail" last_is "$tail"
  keys Home
  wait_until "the line's start" last_is "$head"
  keys End Enter
  wait_until "the stored line's row" shows "^$head\$"
  keys LIST Enter
  wait_until "the listing's end" shows '^X{47}END$'
  keys 10 Tab
  wait_until "the listing in the field" last_is "> $(printf '%.0sX' {1..74})END"
  keys C-u
  wait_until "the empty field" last_is '>'
  keys "20 REM $(printf '%.0sy' {1..293})" Enter
  wait_until "the refusal" shows 'Line too long \(300 characters, at most 255\)'
  logged $'\a' || fail "no bell for the characters the field refused"
  keys 'LIST 20' Enter
  wait_until "line 20 not stored" shows 'No program present'
}

# INPUT at a terminal: Ctrl+C stops the run and CONTINUE asks again; Ctrl+D
# is an empty answer. At the prompt Ctrl+D with unsaved changes first warns,
# and ends on the second press.
case_input_keys() {
  start
  run_pelko
  keys '10 A = 5' Enter '20 INPUT A' Enter '30 PRINT "A=";A' Enter RUN Enter
  wait_until "the field" last_is '> RUN'
  keys C-c
  wait_until "the prompt after Ctrl+C" last_is '>'
  keys 'PRINT A' Enter
  wait_until "A as it was" shows '^5$'
  keys CONTINUE Enter
  wait_until "the field again" last_is '> CONTINUE'
  keys 7 Enter
  wait_until "the answer" shows '^A=7$'
  keys RUN Enter
  wait_until "the field" last_is '> RUN'
  keys C-d
  wait_until "the empty answer" shows '^A=0$'
  wait_until "the prompt" last_is '>'
  keys C-d
  wait_until "the warning" last_is '>'
  shows '^The program has unsaved changes: Ctrl\+D again ends the interpreter$' || fail "no warning"
  keys C-d
  wait_until "the shell" last_is '$'
  shows 'Goodbye' || fail "the interpreter did not end as after BYE"
}

"case_$case_name"
echo "passed: $case_name"
