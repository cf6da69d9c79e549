// Fuzz target: the differential test driven by the fuzzer. The input's
// bytes are the generator's choices; the session they make (a program, RUN,
// edits, CONTINUE, CLEARVAR, BREAK, TRACE) is played with the compiled form
// of the lines and on the reading path, and the two transcripts must agree
// byte for byte. A difference prints the session and aborts.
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
