#!/bin/sh
# Checks that the interpreter calls no math function of the C library for
# its built-in functions (they are computed by realmath, the same bits on
# every machine): none of these names may be an undefined symbol of the
# binary. Usage: check_math_symbols.sh NM BINARY
set -eu
nm=$1
binary=$2
names="sin cos tan asin acos atan sinh cosh tanh asinh acosh atanh exp log log10 sqrt sincos expm1 log1p exp2 log2 atan2 hypot cbrt"
found=""
symbols=$("$nm" -u "$binary") || { echo "$nm cannot read $binary"; exit 1; }
undefined=$(printf '%s\n' "$symbols" | awk '{print $NF}' | sed 's/@.*//')
for n in $names; do
    for s in "$n" "${n}l" "${n}f" "${n}f128" "${n}q" "__${n}_finite" "__${n}l_finite"; do
        if printf '%s\n' "$undefined" | grep -qx "$s"; then found="$found $s"; fi
    done
done
if [ -n "$found" ]; then
    echo "C library math functions used by $binary:$found"
    exit 1
fi
echo "no C library math function in $binary"
