// The differential test: generated sessions played with the compiled form of
// the lines and on the reading path give the same transcript, byte for byte.
// Fixed seeds, so a failure repeats; the session is in the message.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "compile/linecode.h"
#include "differential.h"

namespace {

// Sessions per run of the suite: a few seconds in all, also under the
// address sanitizer, which makes every session about twenty times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint64_t kSessions = 300;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr uint64_t kSessions = 300;
#else
constexpr uint64_t kSessions = 2000;
#endif
#else
constexpr uint64_t kSessions = 2000;
#endif
// Reports shown before the test gives up, so that one fault does not flood
// the log.
constexpr int kMaxReports = 3;

// Compares the session of every seed both ways (reporting at most
// kMaxReports) and returns how many sessions raised the count that `count`
// reads, a count of debug builds (none in others).
template <class Session>
uint64_t CompareSessions(Session session, uint64_t (*count)()) {
    int reports = 0;
    uint64_t raised = 0;
    for (uint64_t seed = 1; seed <= kSessions && reports < kMaxReports; ++seed) {
        const uint64_t before = count();
        const std::string report = differential::Compare(session(seed));
        if (!report.empty()) {
            ++reports;
            ADD_FAILURE() << "seed " << seed << "\n" << report;
        }
        raised += count() > before ? 1 : 0;
    }
    return raised;
}
uint64_t NoCount() { return 0; }
#ifndef NDEBUG
uint64_t WholeRoots() { return gWholeRoots; }
uint64_t FractionRoots() { return gFractionRoots; }
#else
uint64_t (*const WholeRoots)() = &NoCount;
uint64_t (*const FractionRoots)() = &NoCount;
#endif
// The session of a seed, of the plain generator or of whole numbers (with
// fractions V / 2^s among them or not).
std::string SessionForSeed(uint64_t seed) {
    differential::tSeededChoices choices(seed);
    return differential::tSessionGenerator(choices).Session();
}
std::string WholeSessionForSeed(uint64_t seed, bool fractions) {
    differential::tSeededChoices choices(seed);
    return differential::tWholeSessionGenerator(choices, fractions).Session();
}

}  // namespace

TEST(Differential, GeneratedSessionsGiveTheSameTranscriptBothWays) {
    CompareSessions(&SessionForSeed, &NoCount);
}

// Programs of whole numbers near and across the edges of 64 bits, with
// fractions mixed in: the same transcript both ways, and (in debug builds,
// which count them) most sessions made values in integers (a session whose
// first lines fail, or whose values all leave 64 bits, makes none).
TEST(Differential, WholeNumberSessionsGiveTheSameTranscriptBothWays) {
    [[maybe_unused]] const uint64_t whole =
        CompareSessions([](uint64_t seed) { return WholeSessionForSeed(seed, false); }, WholeRoots);
#ifndef NDEBUG
    EXPECT_GT(whole, kSessions * 3 / 4) << "sessions that made values in integers";
#endif
}

// The same with fractions V / 2^s among the values (halves, quarters, steps
// that halve or square, literals at the bounds of V and s): the same
// transcript both ways, and (in debug builds) most sessions made such
// values in integers.
TEST(Differential, FractionSessionsGiveTheSameTranscriptBothWays) {
    [[maybe_unused]] const uint64_t fractions =
        CompareSessions([](uint64_t seed) { return WholeSessionForSeed(seed, true); }, FractionRoots);
#ifndef NDEBUG
    EXPECT_GT(fractions, kSessions / 2) << "sessions that made fractions in integers";
#endif
}

// The generator is a pure function of its choices: in one build a seed
// names a session, so a failure can be played again from its seed.
TEST(Differential, SeedNamesOneSession) {
    EXPECT_EQ(SessionForSeed(7), SessionForSeed(7));
    EXPECT_NE(SessionForSeed(7), SessionForSeed(8));
}

// The generated sessions hold the values at the edges of the number type:
// tiny quotients down to the subnormals (no literal with "E-", which the
// dialect reads as a subtraction) and the whole numbers around 2^63 and 2^64.
TEST(Differential, SessionsHoldTinyAndWholeEdgeValues) {
    int tiny = 0, subnormal = 0, edges = 0;
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        const std::string session = SessionForSeed(seed);
        EXPECT_EQ(session.find("E-"), std::string::npos) << "seed " << seed;
        tiny += session.find(" / 1E4") != std::string::npos;
        subnormal += session.find("/ 1E4931 / 1E") != std::string::npos;
        edges += session.find("922337203685477580") != std::string::npos ||
                 session.find("1844674407370955161") != std::string::npos;
    }
    EXPECT_GT(tiny, 10) << subnormal << " " << edges;
    EXPECT_GT(subnormal, 10);
    EXPECT_GT(edges, 10);
}

// The integer operators' compiled nodes (a literal right operand rounded
// when the line is compiled, the 32-bit remainder) and IF's test of a
// comparison give what the reading path gives, on the values where they
// could part: ties, the ends of the 32-bit range, -1 and 0 as divisors,
// values beyond 32 bits. One program per pair, so that a fault of one pair
// does not hide the others.
TEST(Differential, IntegerOperatorsAndComparisonsOnEdgeValues) {
    static const char* const kValues[] = {"0",          "1",           "-1",         "7",   "-7",   "2.5",
                                          "-2.5",       "0.5",         "1.5",        "255", "-0.5", "2147483647",
                                          "-2147483648", "2147483647.5", "2147483648", "1E10"};
    static const char* const kOps[] = {"mod", "and", "or", "xor"};
    static const char* const kComparisons[] = {"=", "<", ">", "<=", ">=", "<>"};
    std::string session;
    for (const char* l : kValues) {
        for (const char* r : kValues) {
            session += std::string("NEW\n10 A = ") + l + "\n20 B = " + r + "\n";
            int nr = 30;
            for (const char* op : kOps) {
                for (const std::string& line : {std::string("PRINT A ") + op + " " + r,
                                                std::string("PRINT A ") + op + " B", std::string("PRINT ") + l + " " + op + " B",
                                                std::string("PRINT -A ") + op + " " + r})
                    session += std::to_string(nr += 10) + " " + line + "\n";
            }
            for (const char* cmp : kComparisons)
                session += std::to_string(nr += 10) + " IF A " + cmp + " " + r + " THEN PRINT \"" + cmp + "\"\n";
            session += "RUN\n";
        }
    }
    session += "BYE\n";
    const std::string report = differential::Compare(session);
    EXPECT_TRUE(report.empty()) << report;
}
