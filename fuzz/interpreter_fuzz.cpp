// Fuzz target: the whole interpreter, fed the input as typed lines (or, in
// terminal mode, as raw keys with escape sequences). The first byte picks
// the command-line options (trace log, silent mode) and the console's mode;
// the rest is standard input. Files, started programs and the
// browser are out of reach (sandbox), and a run ends after a fixed number of
// program lines, so an input can neither touch the disk nor loop for ever.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    tFuzzSession session(input, FuzzOptions(data[0]), FuzzTerminal(data[0]));
    if (gBlnRunApp) session.Shell().Run();
    CheckInterpreterState();
    return 0;
}
