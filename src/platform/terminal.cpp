// Standard input and output as the console's byte stream, raw keyboard
// mode, and the pieces signal handlers need: the saved terminal state in a
// plain global, an async-signal-safe restore, and a wake-up pipe.
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/fd_write.h"
#include "platform/signals.h"
#include "platform/system.h"

std::atomic<bool> gWinchPending{false};

namespace {

// Set when the process goes on after a stop; the console repaints.
std::atomic<bool> gContinuedPending{false};

// The terminal state found at start, and whether it was saved and whether
// raw mode is on. Plain globals: signal handlers read them.
struct termios gSavedTermios;
struct termios gRawTermios;
volatile sig_atomic_t gTermiosSaved = 0;
volatile sig_atomic_t gRawActive = 0;
volatile sig_atomic_t gResumeRow = -1;

// The wake-up pipe: a signal handler writes one byte, a waiting read sees it.
int gWakeRead = -1;
int gWakeWrite = -1;
std::once_flag gWakeOnce;

// The first failed write to standard output (its error number), whether that
// ends the session, and whether standard output was closed at start.
std::atomic<int> gStdOutError{0};
std::atomic<bool> gStdOutFailureEnds{false};
bool gStdOutWasClosed = false;
std::once_flag gStdOutCheckOnce;

// A closed standard output is opened on /dev/null, so that no file opened
// later (the wake-up pipe, a program file) takes its number and receives the
// console's output; that it was closed is remembered.
void CheckStdOutOpen() {
    // main may have put /dev/null there already, first thing at start.
    if (StandardOutputWasClosed()) {
        gStdOutWasClosed = true;
        return;
    }
    if (fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF) return;
    gStdOutWasClosed = true;
    int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0 || fd == STDOUT_FILENO) return;
    dup2(fd, STDOUT_FILENO);
    ::close(fd);
}

// Bytes asked from the system per read of standard input.
constexpr std::size_t kReadChunk = 4096;

void CreateWakePipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        gWakeRead = fds[0];
        gWakeWrite = fds[1];
    }
}

void DrainWakePipe() {
    char buf[64];
    while (gWakeRead >= 0 && ::read(gWakeRead, buf, sizeof buf) > 0) {
    }
}

// Decimal digits of a small non-negative number into buf; returns the count.
// (snprintf is not async-signal-safe.)
int FormatNumber(char* buf, int v) {
    char tmp[12];
    int n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0 && n < 11);
    for (int i = 0; i < n; ++i) buf[i] = tmp[n - 1 - i];
    return n;
}

// Standard input and output. Reading waits in poll on both standard input
// and the wake-up pipe, so that a Ctrl+C is seen whichever thread the signal
// was delivered to. When the reader of standard output has gone (EPIPE),
// nothing more is written, input reads as ended and a running program is
// stopped as by Ctrl+C, so that the session shuts down as at the end of its
// input; a write that fails otherwise is dropped and remembered (and where
// that ends the session, it is handled as EPIPE).
class tStdConsoleIO : public tConsoleIO {
public:
    explicit tStdConsoleIO(bool watch_size) : fWatchSize(watch_size) {
        std::call_once(gWakeOnce, CreateWakePipe);
    }
    ~tStdConsoleIO() override { Flush(); }

    int ReadByte() override { return Next(-1); }
    int ReadByteTimeout(int timeout_ms) override { return Next(timeout_ms); }

    void WriteBytes(std::string_view bytes) override {
        fOut.append(bytes);
        if (fOut.size() >= kReadChunk) Flush();
    }
    void Flush() override {
        if (!fOutClosed && !fOut.empty()) {
            int err = gStdOutWasClosed ? EBADF : WriteAll(STDOUT_FILENO, fOut.data(), fOut.size()) ? 0 : errno;
            if (err == EPIPE) fOutClosed = true;
            if (err != 0 && err != EPIPE) {
                int none = 0;
                gStdOutError.compare_exchange_strong(none, err);
                if (gStdOutFailureEnds.load()) fOutClosed = true;
            }
        }
        fOut.clear();
        // Every further attempt to show something stops the run again (a
        // program may have cleared the first stop, by waiting for a key).
        if (fOutClosed) RaiseInterrupt();
    }
    bool PollResize(int& columns, int& rows) override {
        if (!fWatchSize || !gWinchPending.exchange(false)) return false;
        return QueryTerminalSize(columns, rows);
    }
    bool PollContinued() override { return fWatchSize && gContinuedPending.exchange(false); }

private:
    int Next(int timeout_ms) {
        if (fOutClosed) return kIOEnd;
        if (fPos < fLen) return static_cast<unsigned char>(fBuf[fPos++]);
        if (fEnd) return kIOEnd;
        // No flush here: output belongs to the console, which flushes before
        // it reads (another thread may be writing at this moment).
        for (;;) {
            if (InterruptPending()) return kIOInterrupted;
            if (fWatchSize && gWinchPending.load()) return kIOResized;
            int ready = Wait(timeout_ms);
            if (ready == 0) return kIOTimeout;
            if (ready < 0) continue;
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
    // 1 when standard input can be read, 0 on timeout, -1 when woken up.
    int Wait(int timeout_ms) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {gWakeRead, POLLIN, 0}};
        int n = poll(fds, gWakeRead >= 0 ? 2 : 1, timeout_ms);
        if (n < 0) return -1;
        if (n == 0) return 0;
        if (gWakeRead >= 0 && (fds[1].revents & POLLIN)) {
            DrainWakePipe();
            if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return -1;
        }
        return 1;
    }

    bool fWatchSize;
    char fBuf[kReadChunk];
    std::size_t fPos = 0;
    std::size_t fLen = 0;
    bool fEnd = false;
    std::string fOut;
    // Set by EPIPE on standard output. Atomic: the command channel's thread
    // may write while the main thread reads.
    std::atomic<bool> fOutClosed{false};
};

}  // namespace

std::unique_ptr<tConsoleIO> CreateStdConsoleIO(bool watch_size) {
    std::call_once(gStdOutCheckOnce, CheckStdOutOpen);
    return std::make_unique<tStdConsoleIO>(watch_size);
}

int StdOutWriteError() { return gStdOutError.load(); }

void SetStdOutFailureEndsSession(bool ends) { gStdOutFailureEnds.store(ends); }

int WriteStdOutAll(std::string_view text) {
    return WriteAll(STDOUT_FILENO, text.data(), text.size()) ? 0 : errno;
}

bool StdIsTerminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

bool QueryTerminalSize(int& columns, int& rows) {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
    columns = ws.ws_col;
    rows = ws.ws_row;
    return true;
}

bool TerminalEnterRaw() {
    if (!gTermiosSaved) {
        if (tcgetattr(STDIN_FILENO, &gSavedTermios) != 0) return false;
        gTermiosSaved = 1;
    }
    struct termios raw = gSavedTermios;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    // Ctrl+C still signals, but without NOFLSH the kernel would throw away
    // output still queued for the terminal, leaving it behind the model.
    raw.c_lflag |= ISIG | NOFLSH;
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // the console sends CR LF itself
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return false;
    gRawTermios = raw;
    gRawActive = 1;
    return true;
}

void TerminalLeaveRaw() {
    if (!gRawActive) return;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTermios);
    gRawActive = 0;
}

bool TerminalIsRaw() { return gRawActive != 0; }

void SetTerminalResumeRow(int row) { gResumeRow = row; }

bool TerminalRestoreSignalSafe() {
    if (!gRawActive) return false;
    char seq[64];
    int n = 0;
    for (const char* p = "\x1b[0m\x1b[r"; *p; ++p) seq[n++] = *p;
    if (gResumeRow >= 0) {
        seq[n++] = '\x1b';
        seq[n++] = '[';
        n += FormatNumber(seq + n, gResumeRow + 1);
        seq[n++] = ';';
        seq[n++] = '1';
        seq[n++] = 'H';
    }
    for (const char* p = "\x1b[?25h"; *p; ++p) seq[n++] = *p;
    WriteAll(STDOUT_FILENO, seq, static_cast<std::size_t>(n));
    tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTermios);
    gRawActive = 0;
    return true;
}

void TerminalReenterRawSignalSafe() {
    if (!gTermiosSaved || gRawActive) return;
    int saved = errno;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &gRawTermios) == 0) gRawActive = 1;
    errno = saved;
}

void TerminalContinuedSignalSafe() {
    gContinuedPending.store(true);
    gWinchPending.store(true);  // the window may have changed meanwhile, too
    TerminalWakeSignalSafe();
}

void TerminalWakeSignalSafe() {
    if (gWakeWrite < 0) return;
    int saved = errno;
    char b = 1;
    ssize_t ignored = ::write(gWakeWrite, &b, 1);
    (void)ignored;
    errno = saved;
}
