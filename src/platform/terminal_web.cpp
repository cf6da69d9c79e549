// Standard input and output of the WebAssembly build. In a web page the
// console's byte stream is the page's terminal (keys in, control sequences
// out, waiting without blocking the page); under Node it is the process's
// standard input and output, always in transcript mode.
#include "platform/terminal.h"

#include <emscripten.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fd_write.h"
#include "platform/signals.h"
#include "platform/system.h"
#include "platform/web.h"

std::atomic<bool> gWinchPending{false};

namespace {

std::atomic<int> gStdOutError{0};

constexpr std::size_t kChunk = 4096;

// Standard input and output of a Node process: blocking reads, writes in
// chunks. There is no terminal, so no raw mode, resizing or signals.
class tNodeConsoleIO : public tConsoleIO {
public:
    ~tNodeConsoleIO() override { Flush(); }

    int ReadByte() override { return Next(); }
    int ReadByteTimeout(int /*timeout_ms*/) override { return Next(); }

    void WriteBytes(std::string_view bytes) override {
        fOut.append(bytes);
        if (fOut.size() >= kChunk) Flush();
    }
    void Flush() override {
        if (!fOut.empty() && !WriteAll(STDOUT_FILENO, fOut.data(), fOut.size())) {
            int none = 0;
            gStdOutError.compare_exchange_strong(none, errno ? errno : EIO);
        }
        fOut.clear();
    }

private:
    int Next() {
        if (fPos < fLen) return static_cast<unsigned char>(fBuf[fPos++]);
        if (fEnd) return kIOEnd;
        for (;;) {
            if (InterruptPending()) return kIOInterrupted;
            ssize_t got = ::read(STDIN_FILENO, fBuf, sizeof fBuf);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) {
                fEnd = true;
                return kIOEnd;
            }
            fLen = static_cast<std::size_t>(got);
            fPos = 1;
            return static_cast<unsigned char>(fBuf[0]);
        }
    }

    char fBuf[kChunk];
    std::size_t fPos = 0;
    std::size_t fLen = 0;
    bool fEnd = false;
    std::string fOut;
};

}  // namespace

std::unique_ptr<tConsoleIO> CreateStdConsoleIO(bool /*watch_size*/) {
    if (InWebPage()) return CreatePageConsoleIO();
    return std::make_unique<tNodeConsoleIO>();
}

int StdOutWriteError() { return gStdOutError.load(); }

void SetStdOutFailureEndsSession(bool /*ends*/) {}

int WriteStdOutAll(std::string_view text) {
    if (InWebPage()) {
        auto io = CreatePageConsoleIO();
        io->WriteBytes(text);
        io->Flush();
        return 0;
    }
    return WriteAll(STDOUT_FILENO, text.data(), text.size()) ? 0 : errno;
}

// Only the page's terminal is one; Node's standard streams are read as a
// transcript whatever they are connected to.
bool StdIsTerminal() { return InWebPage(); }

bool QueryTerminalSize(int& columns, int& rows) {
    if (!InWebPage()) return false;
    PageTerminalSize(columns, rows);
    return true;
}

// The page's terminal has no line discipline: it is raw from the start.
bool TerminalEnterRaw() { return InWebPage(); }
void TerminalLeaveRaw() {}
bool TerminalIsRaw() { return InWebPage(); }
void SetTerminalResumeRow(int /*row*/) {}
bool TerminalRestoreSignalSafe() { return false; }
void TerminalReenterRawSignalSafe() {}
void TerminalContinuedSignalSafe() {}
void TerminalWakeSignalSafe() {}
