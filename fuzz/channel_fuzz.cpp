// Fuzz target: the command channel's message handling. The input is cut
// into the chunks a client might write (the first byte picks the chunk
// size), collected in a message buffer as the server does, and handed to
// tcPipe::PipeInCmd of a whole interpreter started with "-P"; the raw input
// is handed over as well, to check the cut at the first line end.
// The channel's socket is never created: XDG_RUNTIME_DIR names a directory
// that does not exist, so the server does not start and nothing is left on
// the disk.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_session.h"
#include "platform/channel.h"
#include "shell/pipe.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "channel: %s\n", what);
    std::abort();
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\x1a'; }

// FirstLine is the start of the message up to its first line end, at most
// kMaxMessageLen bytes.
void CheckFirstLine(std::string_view message) {
    const std::string_view line = FirstLine(message);
    if (line.size() > kMaxMessageLen || message.substr(0, line.size()) != line) Fail("FirstLine is no prefix");
    for (char c : line)
        if (IsLineEnd(c)) Fail("FirstLine holds a line end");
    if (line.size() < message.size() && line.size() < kMaxMessageLen && !IsLineEnd(message[line.size()]))
        Fail("FirstLine stopped early");
}

// The reply is OKAY exactly for the command word CMD in any letter case.
void CheckReply(std::string_view message, const std::string& reply) {
    const std::string_view line = FirstLine(message);
    const std::string_view word = line.substr(0, line.find('='));
    const bool isCmd = UpperCase(word) == "CMD";
    if (reply != (isCmd ? "OKAY" : "NOT OK")) Fail("wrong reply");
}

// Collects the input as a client would send it, `chunk` bytes at a time.
tMessageBuffer Collect(std::string_view input, std::size_t chunk) {
    tMessageBuffer buffer;
    for (std::size_t pos = 0; pos < input.size() && !buffer.Complete(); pos += chunk)
        buffer.Append(input.substr(pos, chunk));
    if (buffer.Bytes().size() > kMaxMessageLen) Fail("buffer overfull");
    if (input.substr(0, buffer.Bytes().size()) != buffer.Bytes()) Fail("buffer is no prefix of the input");
    return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    setenv("XDG_RUNTIME_DIR", "/nonexistent/pelko-fuzz", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = 1 + data[0] % 64;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    tFuzzSession session("", {"-P"});
    if (!gPipe) Fail("no channel object");
    if (gPipe->Listening()) Fail("the channel listens although it must not");
    CheckFirstLine(input);
    const tMessageBuffer buffer = Collect(input, chunk);
    CheckReply(buffer.Bytes(), gPipe->PipeInCmd(buffer.Bytes()));
    CheckReply(input, gPipe->PipeInCmd(input));
    CheckInterpreterState();
    return 0;
}
