// Fuzz target: the differential test with the fuzzer's bytes as the session
// generator's choices. The session is played with compiled lines and on the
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
    const std::string session = differential::tSessionGenerator(choices).Session();
    const std::string report = differential::Compare(session);
    if (!report.empty()) {
        std::fprintf(stderr, "the two ways differ\n%s", report.c_str());
        std::abort();
    }
    return 0;
}
