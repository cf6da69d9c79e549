#!/bin/sh
# Checks the layering of the src/ folders: a file may include only headers of
# its own folder or of a folder below it, in this order, so the include graph
# of the folders has no cycle. Any upward include fails the check.
set -eu
src=${1:-$(dirname "$0")/../src}
order="platform diagnostics tokenizer expression program statement compile run shell"

rank() {
    i=0
    for f in $order; do
        [ "$f" = "$1" ] && { echo $i; return; }
        i=$((i + 1))
    done
    echo "folder not in the order: $1" >&2
    exit 2
}

status=0
for dir in "$src"/*/; do
    folder=$(basename "$dir")
    own=$(rank "$folder")
    for file in "$dir"*.cpp "$dir"*.h; do
        [ -e "$file" ] || continue
        for inc in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_]*\)\/\([^"]*\)".*/\1\/\2/p' "$file"); do
            target=${inc%%/*}
            [ "$(rank "$target")" -le "$own" ] && continue
            echo "upward include: $folder/$(basename "$file") includes $inc ($folder is below $target)"
            status=1
        done
    done
done
exit $status
