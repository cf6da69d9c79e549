// The differential test: generated sessions played with the compiled form of
// the lines and on the reading path give the same transcript, byte for byte.
// Fixed seeds, so a failure repeats; the session is in the message.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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

std::string SessionForSeed(uint64_t seed) {
    differential::tSeededChoices choices(seed);
    return differential::tSessionGenerator(choices).Session();
}

}  // namespace

TEST(Differential, GeneratedSessionsGiveTheSameTranscriptBothWays) {
    int reports = 0;
    for (uint64_t seed = 1; seed <= kSessions && reports < kMaxReports; ++seed) {
        const std::string report = differential::Compare(SessionForSeed(seed));
        if (!report.empty()) {
            ++reports;
            ADD_FAILURE() << "seed " << seed << "\n" << report;
        }
    }
}

// The generator is a pure function of its choices: in one build a seed
// names a session, so a failure can be played again from its seed.
TEST(Differential, SeedNamesOneSession) {
    EXPECT_EQ(SessionForSeed(7), SessionForSeed(7));
    EXPECT_NE(SessionForSeed(7), SessionForSeed(8));
}
