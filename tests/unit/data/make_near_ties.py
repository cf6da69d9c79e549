#!/usr/bin/env python3
"""Writes near_ties.txt: for every binade of the 80-bit extended real (the
subnormals and the top one included) a decimal text within 10^-41 of the
midpoint between two neighbours, just below or just above it (on it where
the midpoint has few digits), and the bits the text must convert to
(mantissa and biased exponent in hexadecimal). The midpoint below the
overflow threshold has a line of its own.
Exact integer arithmetic throughout; run once, the output is kept:

    python3 tests/unit/data/make_near_ties.py > tests/unit/data/near_ties.txt
"""
import random

BIAS = 16383
MAX_EXP = 0x7FFE
DIGITS = 42  # significant digits of each text


def decimal_text(num, den, up):
    """num/den (> 0) in DIGITS significant digits, cut towards zero or, with
    `up`, rounded away from it, as "d.dddE[-]x", and the side of num/den it
    lies on (-1 below, 0 on it, 1 above)."""
    # The decimal exponent of the first digit, estimated from the bit
    # lengths and then put right by the loop.
    e = int((num.bit_length() - den.bit_length()) * 0.30103)
    while True:
        scale = DIGITS - 1 - e
        n, d = (num * 10 ** scale, den) if scale >= 0 else (num, den * 10 ** -scale)
        q, rem = divmod(n, d)
        if len(str(q)) == DIGITS:
            break
        e += 1 if len(str(q)) > DIGITS else -1
    side = -1 if rem else 0  # an exact midpoint is kept as it is
    if up:
        side = 1
        q += 1
        if len(str(q)) > DIGITS:
            q //= 10
            e += 1
    s = str(q).rstrip("0") or "0"
    return f"{s[0]}.{s[1:]}E{e}", side


def entry(mant, biased, up):
    """The midpoint above the value mant * 2^(biased - BIAS - 63) (biased 0:
    a subnormal with the exponent of biased 1), a text near it (or on it,
    where it has few digits) and the bits that text rounds to."""
    shift = (biased if biased else 1) - BIAS - 63
    # midpoint = (2 mant + 1) * 2^(shift - 1)
    num, den = 2 * mant + 1, 1
    if shift - 1 >= 0:
        num <<= shift - 1
    else:
        den <<= 1 - shift
    text, side = decimal_text(num, den, up)
    # Below the midpoint, or on it with an even mantissa: the value below.
    if side < 0 or (side == 0 and mant % 2 == 0):
        return text, mant, biased
    # The neighbour above.
    mant += 1
    if biased == 0 and mant == 1 << 63:
        biased = 1  # the smallest normal number
    elif mant == 1 << 64:
        mant, biased = 1 << 63, biased + 1
    return text, mant, biased


def main():
    rng = random.Random(26)
    rows = []
    for biased in range(0, MAX_EXP + 1):
        # Below the midpoint in one binade, above it in the next.
        up = biased % 2 == 1
        if biased == MAX_EXP:
            # Above the largest value's midpoint the text overflows; just
            # below it, it still gives the largest value.
            rows.append(entry((1 << 64) - 1, MAX_EXP, False))
        mant = (0 if biased == 0 else 1 << 63) | rng.getrandbits(63)
        rows.append(entry(mant or 1, biased, up))
    print("# text, then the mantissa and the biased exponent it converts to (hexadecimal).")
    print("# Made by make_near_ties.py; do not edit.")
    for text, mant, biased in rows:
        print(f"{text} {mant:016X} {biased:04X}")


main()
