#!/bin/sh
# Checks the layering of the src/ folders: a file may include only headers of
# its own folder or of a folder below it, in this order (so the include graph
# of the folders has no cycle). The few includes listed in KNOWN still reach
# up and are to be removed; any other upward include fails the check, and so
# does a KNOWN entry that is gone (so the list only shrinks).
set -eu
src=${1:-$(dirname "$0")/../src}
order="platform diagnostics tokenizer expression program statement compile run shell"
KNOWN="statement/progfile.cpp:shell/setting.h
statement/sysinfo.cpp:shell/pelko.h
statement/sysinfo.cpp:shell/pipe.h
statement/sysinfo.cpp:shell/setting.h"

rank() {
    i=0
    for f in $order; do
        [ "$f" = "$1" ] && { echo $i; return; }
        i=$((i + 1))
    done
    echo "unknown folder: $1" >&2
    exit 2
}

status=0
found=""
for dir in "$src"/*/; do
    folder=$(basename "$dir")
    own=$(rank "$folder")
    for file in "$dir"*.cpp "$dir"*.h; do
        [ -e "$file" ] || continue
        for inc in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_]*\)\/\([^"]*\)".*/\1\/\2/p' "$file"); do
            target=${inc%%/*}
            [ "$(rank "$target")" -le "$own" ] && continue
            entry="$folder/$(basename "$file"):$inc"
            if printf '%s\n' "$KNOWN" | grep -qxF "$entry"; then
                found="$found$entry
"
            else
                echo "upward include: $entry ($folder is below $target)"
                status=1
            fi
        done
    done
done
for entry in $KNOWN; do
    printf '%s' "$found" | grep -qxF "$entry" || {
        echo "no longer reaches up, remove it from KNOWN: $entry"
        status=1
    }
done
exit $status
