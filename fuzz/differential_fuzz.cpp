// Fuzz target: the differential test with the fuzzer's bytes as the session
// generators' choices. The session is played with compiled lines and on the
// reading path; a difference in the transcripts prints it and aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "differential.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    differential::tByteChoices choices(std::string_view(reinterpret_cast<const char*>(data), size));
    // The first choice picks the generator: general sessions, or (one in
    // four) programs of whole numbers across the edges of 64 bits, half of
    // them with fractions V / 2^s among the values.
    const uint32_t pick = choices.Pick(8);
    const std::string session = pick < 2 ? differential::tWholeSessionGenerator(choices, pick == 1).Session()
                                         : differential::tSessionGenerator(choices).Session();
    const std::string report = differential::Compare(session);
    if (!report.empty()) {
        std::fprintf(stderr, "the two ways differ\n%s", report.c_str());
        std::abort();
    }
    return 0;
}
