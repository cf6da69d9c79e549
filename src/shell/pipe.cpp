// tcPipe: the command channel. Each message "CMD=<line>" from the socket
// server is handed to the shell as a typed line would be, under the
// interpreter lock, and answered "OKAY"; anything else is answered "NOT OK".
#include "shell/pipe.h"

#include <mutex>
#include <new>

#include "platform/channel.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "shell/pelko.h"

tcPipe* gPipe = nullptr;

namespace {

constexpr const char* kPipeName = "Pelko_CMD";
constexpr const char* kCommandWord = "CMD";
constexpr const char* kReplyOkay = "OKAY";
constexpr const char* kReplyNotOk = "NOT OK";

}  // namespace

tcExecLineSlot& tcExecLineSlot::operator=(tFn fn) {
    std::lock_guard<std::recursive_mutex> lock(gInterpreterLock);
    fFn = std::move(fn);
    return *this;
}

tcExecLineSlot::operator bool() const {
    std::lock_guard<std::recursive_mutex> lock(gInterpreterLock);
    return static_cast<bool>(fFn);
}

// Calls the handler (nothing when none is set).
void tcExecLineSlot::operator()(void* Sender, std::string_view PrgLine) const {
    std::lock_guard<std::recursive_mutex> lock(gInterpreterLock);
    if (fFn) fFn(Sender, PrgLine);
}

struct tcPipe::Impl {
    explicit Impl(tcPipe& owner)
        : fPipeCmd(kPipeName, [&owner](std::string_view message, bool complete) {
              return owner.PipeInCmd(message, complete);
          }) {}
    tNamedPipeServer fPipeCmd;
};

// Creates the server and starts listening; without a usable socket the
// object still exists, and the interpreter works as without the channel.
tcPipe::tcPipe() : fImpl(std::make_unique<Impl>(*this)) { fImpl->fPipeCmd.Start(); }

// Stops the server first, so no command can arrive while the object goes.
tcPipe::~tcPipe() { fImpl->fPipeCmd.Stop(); }

// Splits the first line at its first "="; a command word of "CMD" in any
// letter case hands the rest to the shell. A message cut by the read timeout
// is refused whatever it holds: the line it would give is not the one the
// client meant. Runs on the server thread; the lock makes a command wait
// while the main thread executes a line.
std::string tcPipe::PipeInCmd(std::string_view message, bool complete) {
    if (!complete) return kReplyNotOk;
    std::string word, text;
    Split(FirstLine(message), '=', word, text);
    if (UpperCase(word) != kCommandWord) return kReplyNotOk;
    std::lock_guard<std::recursive_mutex> lock(gInterpreterLock);
    if (!fExecLine) return kReplyNotOk;
    if (gScreen) gScreen->BeginForeignOutput();
    try {
        fExecLine(this, text);
    } catch (const std::bad_alloc&) {
        tcPelko::ReportOutOfMemory();  // as at the prompt: the line is lost, the session goes on
    }
    if (gScreen) gScreen->EndForeignOutput();
    return kReplyOkay;
}

bool tcPipe::Listening() const { return fImpl->fPipeCmd.Listening(); }

std::string tcPipe::Place() const {
    const std::string& socket = fImpl->fPipeCmd.SocketPath();
    return socket.empty() ? ChannelDirectory() : socket;
}
