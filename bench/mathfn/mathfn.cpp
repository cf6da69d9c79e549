// Time per call of each math function of the interpreter (realmath, the
// correctly rounded functions of src/platform) against the C library's
// long-double functions and libquadmath's quad functions, on the same
// arguments: nanoseconds per call, the median of several rounds. Built and
// run by bench/mathfn/run.sh; libquadmath is used here only.
#include <quadmath.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/realmath.h"

namespace {

// One row of the comparison. Ours takes and returns tRealBits instead of long double, so main
// converts each argument with BitsOf inside the timed loop, and that cost counts towards its
// figure.
struct tFunction {
    const char* Name;
    tRealBits (*Ours)(tRealBits);
    long double (*Libc)(long double);
    __float128 (*Quad)(__float128);
    double Lo, Hi;  // arguments uniform in [Lo, Hi]
};

// The ranges keep arguments in each function's domain: acosh starts at 1, ln and log just above 0.
// A range of exactly -1 to 1 also makes main clamp the arguments.
const tFunction kFunctions[] = {
    {"sin", realmath::Sin, sinl, sinq, -1e6, 1e6},        {"cos", realmath::Cos, cosl, cosq, -1e6, 1e6},
    {"tan", realmath::Tan, tanl, tanq, -1e6, 1e6},        {"asin", realmath::Asin, asinl, asinq, -1, 1},
    {"acos", realmath::Acos, acosl, acosq, -1, 1},        {"atan", realmath::Atan, atanl, atanq, -100, 100},
    {"sinh", realmath::Sinh, sinhl, sinhq, -50, 50},      {"cosh", realmath::Cosh, coshl, coshq, -50, 50},
    {"tanh", realmath::Tanh, tanhl, tanhq, -10, 10},      {"asinh", realmath::Asinh, asinhl, asinhq, -1e6, 1e6},
    {"acosh", realmath::Acosh, acoshl, acoshq, 1, 1e6},   {"atanh", realmath::Atanh, atanhl, atanhq, -1, 1},
    {"exp", realmath::Exp, expl, expq, -100, 100},        {"ln", realmath::Ln, logl, logq, 1e-6, 1e6},
    {"log", realmath::Log10, log10l, log10q, 1e-6, 1e6},
};

// kRounds is odd, so the sorted rounds have a single middle one.
constexpr int kArgs = 4096, kRounds = 7, kPasses = 20;

// f must make exactly kArgs calls, since each round's time is divided by kArgs * kPasses = 81920.
template <class F>
double NanosPerCall(F f) {
    std::vector<double> rounds;
    for (int r = 0; r < kRounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        for (int p = 0; p < kPasses; ++p) f();
        auto t1 = std::chrono::steady_clock::now();
        rounds.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / (kArgs * kPasses));
    }
    std::sort(rounds.begin(), rounds.end());
    // 7 / 2 = 3, the fourth of the seven sorted times, so a few disturbed rounds don't shift the
    // result.
    return rounds[kRounds / 2];
}

}  // namespace

int main() {
    // The fixed seed gives the same arguments on every run.
    std::mt19937_64 rnd(5);
    std::printf("%-8s %10s %10s %10s %10s\n", "function", "pelko", "glibc-ld", "quadmath", "pelko/ld");
    // Each pass writes its sum to a volatile, so the compiler can't drop the calls as unused.
    volatile long double sinkL = 0;
    volatile uint64_t sinkB = 0;
    volatile double sinkQ = 0;
    for (const tFunction& f : kFunctions) {
        std::uniform_real_distribution<double> dist(f.Lo, f.Hi);
        std::vector<long double> args(kArgs);
        // A double alone would leave the extra low bits of a long double zero; the factor near 1
        // fills them. For acosh the second draw is positive, so the argument stays at 1 or above.
        for (auto& a : args) a = static_cast<long double>(dist(rnd)) * (1 + 1e-17L * static_cast<long double>(dist(rnd)));
        // The factor can push a value past 1, and atanh is infinite at the ends.
        if (f.Lo == -1 && f.Hi == 1)
            for (auto& a : args) a = std::fmin(std::fmax(a, -0.999999L), 0.999999L);
        // Widened before timing, so the conversion isn't measured.
        std::vector<__float128> qargs(args.begin(), args.end());
        double ours = NanosPerCall([&] {
            uint64_t acc = 0;
            for (long double a : args) acc += f.Ours(realmath::BitsOf(a)).Mant;
            sinkB = sinkB + acc;
        });
        double libc = NanosPerCall([&] {
            long double acc = 0;
            for (long double a : args) acc += f.Libc(a);
            sinkL = sinkL + acc;
        });
        double quad = NanosPerCall([&] {
            __float128 acc = 0;
            for (__float128 a : qargs) acc += f.Quad(a);
            sinkQ = sinkQ + static_cast<double>(acc);
        });
        // The last column is a ratio: 30 ns against 20 ns prints 1.50, above 1 meaning slower than
        // the C library.
        std::printf("%-8s %10.1f %10.1f %10.1f %10.2f\n", f.Name, ours, libc, quad, ours / libc);
    }
    return 0;
}
