#!/usr/bin/env python3
# Writes realmath_cases.inc: arguments of the math functions with their
# correctly rounded extended results (64-bit mantissa, nearest with ties to
# even, subnormals on their grid), computed with mpmath at 1000 bits and
# checked at 2000. Hard cases first (values near a rounding midpoint, tiny
# arguments, arguments near 1 and the domain edges, huge trigonometric
# arguments, overflow and underflow bounds), then a seeded random set.
# Run: python3 tests/unit/realmath_cases.py
import os
import random
from mpmath import mp, mpf, floor, ldexp

FUNCS = ["sin", "cos", "tan", "asin", "acos", "atan", "sinh", "cosh", "tanh",
         "asinh", "acosh", "atanh", "exp", "ln", "log", "sqr"]
MP = {"sin": mp.sin, "cos": mp.cos, "tan": mp.tan, "asin": mp.asin, "acos": mp.acos,
      "atan": mp.atan, "sinh": mp.sinh, "cosh": mp.cosh, "tanh": mp.tanh,
      "asinh": mp.asinh, "acosh": mp.acosh, "atanh": mp.atanh, "exp": mp.exp,
      "ln": mp.log, "log": mp.log10, "sqr": mp.sqrt}
MIN_Q = -16445          # quantum of the subnormals
MAX_E = 16384           # values below 2^16384


def encode(v):
    """A number exactly representable in the format -> (mant, signexp)."""
    if v == 0:
        return (0, 0x8000 if mp.sign(v) < 0 else 0)
    neg = v < 0
    v = abs(v)
    m, e = mp.frexp(v)                 # v = m 2^e, m in [1/2, 1)
    if e - 1 >= -16382:
        mant = int(ldexp(m, 64))
        assert ldexp(mpf(mant), e - 64) == v
        return (mant, (0x8000 if neg else 0) | (e - 1 + 16383))
    mant = int(ldexp(v, -MIN_Q))
    assert ldexp(mpf(mant), MIN_Q) == v
    return (mant, 0x8000 if neg else 0)


def decode(mant, se):
    eb = se & 0x7FFF
    v = ldexp(mpf(mant), (eb if eb else 1) - 16383 - 63)
    return -v if se & 0x8000 else v


def round80(v):
    """v rounded into the format; None when it overflows; with the distance
    of v from the nearest midpoint in units of the result's last place."""
    if v == 0:
        return (0, 0), mpf(1)
    neg = v < 0
    a = abs(v)
    m, e = mp.frexp(a)
    q = max(e - 64, MIN_Q)
    n = ldexp(a, -q)
    k = int(floor(n))
    frac = n - k
    dist = abs(frac - mpf(1) / 2)
    if frac > 0.5 or (frac == 0.5 and k % 2 == 1):
        k += 1
    if k == 0:
        return (0, 0x8000 if neg else 0), dist
    r = ldexp(mpf(k), q)
    if r >= ldexp(mpf(1), MAX_E):
        return None, dist
    return encode(-r if neg else r), dist


def exact(name, x):
    for prec in (1000, 2000):
        mp.prec = prec
        yield MP[name](x)


def correct(name, bits):
    x = decode(*bits)
    results = []
    for v in exact(name, x):
        results.append(round80(v))
    mp.prec = 1000
    assert results[0][0] == results[1][0], (name, bits)
    return results[0]


def in_domain(name, x):
    if name in ("asin", "acos"):
        return abs(x) <= 1
    if name == "atanh":
        return abs(x) < 1
    if name == "acosh":
        return x >= 1
    if name in ("ln", "log"):
        return x > 0
    if name == "sqr":
        return x >= 0
    return True


def rep(v):
    """The representable value nearest to v (v within range)."""
    b, _ = round80(v)
    return b


def hard_candidates(name):
    """Structured arguments where the exact value tends to fall near a
    midpoint, and the edges."""
    mp.prec = 1000
    c = []
    one = mpf(1)
    for k in range(1, 40):
        for j in (20, 24, 30, 32, 40, 48, 60, 62, 63, 64, 65, 66, 70, 80):
            c.append(ldexp(mpf(k), -j))                 # k / 2^j
            c.append(-ldexp(mpf(k), -j))
            c.append(one - ldexp(mpf(k), -j))           # near 1
            c.append(one + ldexp(mpf(k), -j))
    for j in (1, 2, 10, 100, 1000, 16000, 16382, 16400, 16445):
        c.append(ldexp(one, -j))                         # tiny
    c.append(ldexp(one, MIN_Q))                          # smallest subnormal
    c.append(ldexp(mpf(3), -16440))
    # Near the edges of the domains and ranges.
    c += [one, -one, one - ldexp(one, -64), -(one - ldexp(one, -64)), mpf("0.5"), mpf(2)]
    c += [mpf(k) for k in (3, 10, 100, 1000, 10**6, 10**18, 10**27)]
    ln_max = mp.log(ldexp(one, MAX_E))
    for v in (ln_max, -mp.log(ldexp(one, 16445)), -mp.log(ldexp(one, 16382)), mp.log(ldexp(one, 16445)) + mp.log(2)):
        b = rep(v)
        c.append(decode(*b))
        c.append(decode(b[0] + 1, b[1]) if b[0] < 2**64 - 1 else decode(*b))
        c.append(decode(b[0] - 1, b[1]))
    # Huge trigonometric arguments and arguments next to multiples of pi/2.
    c += [ldexp(mpf(2**64 - 1), 16383 - 63), ldexp(one, 16000), ldexp(mpf(12345), 1000), mpf(10) ** 4000,
          mpf(2**63 + 1), mpf(10) ** 22]
    for k in (1, 2, 3, 4, 7, 100, 355, 1 << 20, 10**9, 10**15):
        c.append(decode(*rep(mp.pi / 2 * k)))
    # The largest values (overflow of sinh, cosh, exp is for bigger ones).
    c.append(ldexp(mpf(2**64 - 1), 16383 - 63))
    c.append(mpf(11355) + mpf("0.5"))
    c = [decode(*rep(x)) for x in c if x != 0 and abs(x) < ldexp(one, MAX_E)]
    out = []
    for x in c:
        if in_domain(name, x) and x != 0 and x not in out:
            out.append(x)
    return out


# Arguments (mantissa, sign and exponent) where the x86 C library's
# long-double functions were not correctly rounded.
X86_MISSES = [
    ("sin", 0x80044617594AD20B, 0x4009),
    ("sin", 0xCC0BEA588F0842C0, 0x4000),
    ("cos", 0xC9B64A219B9E88DC, 0x400D),
    ("cos", 0xBA73AAB71FF2F56D, 0x3FFF),
    ("tan", 0x8BE1BD2135962421, 0x4006),
    ("tan", 0x8BDDB5B92A58C36B, 0x400A),
    ("asin", 0xF5EFAF9F0FD77F55, 0x3FFD),
    ("asin", 0xC9DE52E5A8AEDE43, 0x3FF6),
    ("acos", 0x855234CE2CC8A9F8, 0x3FFD),
    ("acos", 0x89E8E4719445BD8F, 0x3FEF),
    ("atan", 0x825131B84008E02C, 0x4007),
    ("atan", 0xD8AD7B33B8E4A4FC, 0x4004),
    ("sinh", 0x8FB50AF13C712314, 0x3FFB),
    ("sinh", 0xCE265E27269E5CF8, 0x3FFC),
    ("cosh", 0xC149B25A219FC4FF, 0x4002),
    ("cosh", 0x8951DBBB8537DD97, 0x4003),
    ("tanh", 0xF18CB921FCE8AB0D, 0x3FFA),
    ("tanh", 0xB7A49A82ABD2ABD5, 0x3FFB),
    ("asinh", 0xB7D09A734222DDB5, 0x3FF6),
    ("asinh", 0x9DCBEC85ED4AD949, 0x3FF8),
    ("acosh", 0x97F6CFB25411437C, 0x4006),
    ("acosh", 0xFECFD59B1049331B, 0x4011),
    ("atanh", 0xCD4D3F537F6846D0, 0x3FF3),
    ("atanh", 0xC222BE6C69BA4FA3, 0x3FEE),
    ("exp", 0xCF7454C869D0E3CD, 0x3FFD),
    ("exp", 0xDA2297F662AAD98F, 0x3FFF),
    ("ln", 0xE19EDC724A687D45, 0x4005),
    ("ln", 0x8E50F1B524E09B3A, 0x4010),
    ("log", 0xE347DC56B99DE04D, 0x4011),
    ("log", 0xAC8B3F2403DF1AB4, 0x4005),
]


def random_args(name, rnd, count):
    out = []
    while len(out) < count:
        mant = rnd.getrandbits(63) | (1 << 63)
        if name in ("asin", "acos", "atanh"):
            e = rnd.randint(-70, -1)
        elif name in ("exp", "sinh", "cosh"):
            e = rnd.randint(-70, 13)
        elif name == "tanh":
            e = rnd.randint(-70, 6)
        elif name == "sqr":
            e = rnd.randint(-16380, 16383)
        elif name == "acosh":
            e = rnd.randint(1, 200)
        elif name in ("sin", "cos", "tan"):
            e = rnd.choice([rnd.randint(-70, 70), rnd.randint(-16000, 16383)])
        else:
            e = rnd.randint(-16000, 16383)
        x = ldexp(mpf(mant), e - 64)
        if rnd.random() < 0.5 and name not in ("acosh", "ln", "log", "sqr"):
            x = -x
        if in_domain(name, x):
            out.append(x)
    return out


def main():
    mp.prec = 1000
    rnd = random.Random(28)
    lines = ["// Generated by realmath_cases.py: do not edit.\n",
             "// function, argument (mantissa, sign and exponent), correctly rounded result\n"]
    hard_lines, random_lines = [], []

    def emit(target, name, x, why):
        bits = encode(x)
        res, dist = correct(name, bits)
        if res is None:
            res = (1 << 63, 0x7FFF)      # overflow: the infinity
        target.append('    {"%s", 0x%016Xull, 0x%04X, 0x%016Xull, 0x%04X},  // %s\n'
                      % (name, bits[0], bits[1], res[0], res[1], why))

    known = [("exp", ldexp(mpf(5), -64)), ("sin", ldexp(mpf(9), -30)), ("ln", 1 - ldexp(mpf(9), -60))]
    for name, x in known:
        emit(hard_lines, name, x, "known miss")
    for name, mant, se in X86_MISSES:
        emit(hard_lines, name, decode(mant, se), "x86 C library miss")
    for name in FUNCS:
        scored = []
        for x in hard_candidates(name):
            mp.prec = 400
            res, dist = round80(MP[name](x))
            mp.prec = 1000
            scored.append((dist, x))
        scored.sort(key=lambda t: t[0])
        near = scored[:24]
        edges = [t for t in scored if t not in near]
        for dist, x in near:
            emit(hard_lines, name, x, "near a midpoint, %.1e ulp off" % float(dist))
        for dist, x in edges[::max(1, len(edges) // 24)]:
            emit(hard_lines, name, x, "edge or structured")
        for x in random_args(name, rnd, 60):
            emit(random_lines, name, x, "random")
    lines.append("constexpr tMathCase kHardCases[] = {\n")
    lines += hard_lines
    lines.append("};\nconstexpr tMathCase kRandomCases[] = {\n")
    lines += random_lines
    lines.append("};\n")
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "realmath_cases.inc"), "w") as f:
        f.write("".join(lines))


main()
