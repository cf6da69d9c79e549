#!/usr/bin/env bash
# Builds and runs the per-function timing (mathfn.cpp): nanoseconds per call
# of Pelko's math functions, the C library's long-double ones and
# libquadmath's. Needs g++ with libquadmath (x86-64).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
OUT=${TMPDIR:-/tmp}/pelko-mathfn
g++ -std=c++20 -O2 -I"$ROOT/src" -o "$OUT" "$ROOT/bench/mathfn/mathfn.cpp" "$ROOT/src/platform/realmath.cpp" -lquadmath -lm
"$OUT"
