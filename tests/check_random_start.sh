#!/bin/sh
# Checks that every start of the interpreter seeds its random numbers
# afresh: two sessions, one after the other, draw different values (the
# same values in both would be the generator's fixed first sequence).
# Usage: check_random_start.sh BINARY
set -eu
binary=$1
draw() {
    printf 'X = rnd\nY = rnd\nPRINT X; " "; Y\nBYE\n' | "$binary" | grep -E '^0?\.[0-9]+ 0?\.[0-9]+$'
}
first=$(draw) || { echo "the first session printed no two numbers"; exit 1; }
second=$(draw) || { echo "the second session printed no two numbers"; exit 1; }
if [ "$first" = "$second" ]; then
    echo "both sessions drew $first"
    exit 1
fi
echo "the sessions drew $first and $second"
