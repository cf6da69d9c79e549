// Process signals. Ctrl+C sets gInterrupt (a second one within a second,
// or the first in a script run, ends the process); SIGTERM and SIGHUP end
// it after giving the terminal back and running the exit hooks; fatal
// signals and every other signal that would end the process give the
// terminal back, run the hooks and then take their usual course; Ctrl+Z
// gives the terminal back before the stop and takes it again after it.
// Everything done in a handler is async-signal-safe.
#include "platform/signals.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>

#include <array>

#include "platform/terminal.h"

std::atomic<bool> gInterrupt{false};
std::atomic<bool> gAttention{false};

namespace {

// Two Ctrl+C closer together than this (while the first is still pending)
// end the interpreter: the user's way out of a program that never stops.
constexpr long kDoubleInterruptNs = 1000000000L;
// The exit code after the second Ctrl+C, as a shell reports death by SIGINT.
constexpr int kInterruptExitCode = 130;

// Set for a script run: the first Ctrl+C ends the process.
std::atomic<bool> gInterruptEnds{false};

std::array<void (*)(), kMaxExitHooks> gExitHooks{};
std::atomic<int> gExitHookCount{0};
// Monotonic time of the last Ctrl+C, in nanoseconds (0: none yet).
std::atomic<long long> gLastInterruptNs{0};

constexpr std::array<int, 7> kFatalSignals{{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}};
// What was installed before us for each fatal signal (the sanitizers' own
// handlers, for instance), put back before the signal is raised again.
std::array<struct sigaction, kFatalSignals.size()> gPreviousFatal{};

// The other signals whose default action ends the process (besides SIGTERM
// and SIGHUP, and the real-time ones). Each is caught only while it still
// has that default action: one the parent ignored, or a handler installed
// before us (a profiler's SIGPROF), is left as it is.
constexpr int kEndingSignals[] = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                                  SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};

static_assert(std::atomic<long long>::is_always_lock_free, "the handlers need lock-free atomics");

long long MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void RunExitHooks() {
    int n = gExitHookCount.load();
    for (int i = 0; i < n && i < kMaxExitHooks; ++i)
        if (gExitHooks[static_cast<std::size_t>(i)]) gExitHooks[static_cast<std::size_t>(i)]();
}

// Leaves at once: terminal back, hooks run, no destructors, no atexit.
[[noreturn]] void LeaveNow(int code) {
    TerminalRestoreSignalSafe();
    RunExitHooks();
    _exit(code);
}

void OnInterrupt(int) {
    if (gInterruptEnds.load()) LeaveNow(kInterruptExitCode);
    long long now = MonotonicNs();
    long long last = gLastInterruptNs.exchange(now);
    if (gInterrupt.load() && last != 0 && now - last < kDoubleInterruptNs) LeaveNow(kInterruptExitCode);
    RaiseInterrupt();
    TerminalWakeSignalSafe();
}

void OnTerminate(int sig) { LeaveNow(128 + sig); }

// The status LeaveForWantOfMemory ends with from std::terminate.
std::atomic<int> gOutOfMemoryStatus{2};

// A terminate while even a small block cannot be had is memory running out
// where no one could catch it (the exception object itself failed).
[[noreturn]] void OnStdTerminate() {
    constexpr std::size_t kProbeBytes = 64 * 1024;
    // Volatile: the compiler may not drop the allocation it cannot see used.
    void* volatile probe = std::malloc(kProbeBytes);
    if (!probe) LeaveForWantOfMemory(gOutOfMemoryStatus.load());
    std::free(probe);
    std::abort();
}

// The reader of an output went away: terminal back, hooks run, then the
// signal's own course (it is blocked while this runs and strikes after).
void OnBrokenPipe(int) {
    TerminalRestoreSignalSafe();
    RunExitHooks();
    signal(SIGPIPE, SIG_DFL);
    raise(SIGPIPE);
}

void OnWindowChange(int) {
    gWinchPending.store(true);
    TerminalWakeSignalSafe();
}

// Gives the terminal back, runs the hooks, puts the earlier handler back and
// raises the signal again; it is delivered when this handler returns (or the
// faulting instruction runs again and faults into the earlier handler).
void OnFatal(int sig) {
    TerminalRestoreSignalSafe();
    RunExitHooks();
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
        if (kFatalSignals[i] == sig) sigaction(sig, &gPreviousFatal[i], nullptr);
    raise(sig);
}

// A signal that would have ended the process: the terminal back, the hooks
// run, then the default action, so the process still ends by that signal
// (and dumps core where the signal does).
void OnEnding(int sig) {
    TerminalRestoreSignalSafe();
    RunExitHooks();
    signal(sig, SIG_DFL);
    raise(sig);
}

void Install(int sig, void (*handler)(int), int flags, struct sigaction* previous = nullptr) {
    struct sigaction sa{};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, previous);
}

// Catches sig with OnEnding when it still has its default action.
void InstallEnding(int sig) {
    struct sigaction current{};
    if (sigaction(sig, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL)
        return;
    Install(sig, OnEnding, 0);
}

// Ctrl+Z: the terminal goes back to the shell's state (modes, colours,
// scroll region, cursor), then the process stops as it would without us.
// When it goes on (fg), raw mode is set again and the console repaints the
// screen and the field being edited.
void OnStop(int) {
    int saved = errno;
    bool was_raw = TerminalRestoreSignalSafe();
    Install(SIGTSTP, SIG_DFL, 0);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);  // blocked while its handler runs
    raise(SIGTSTP);
    // Here the process goes on again.
    Install(SIGTSTP, OnStop, SA_RESTART);
    if (was_raw) TerminalReenterRawSignalSafe();
    TerminalContinuedSignalSafe();
    errno = saved;
}

// Going on after a stop we could not see (SIGSTOP): repaint all the same.
void OnContinue(int) {
    int saved = errno;
    TerminalContinuedSignalSafe();
    errno = saved;
}

}  // namespace

void ClearInterrupt() { gInterrupt.store(false); }

void InstallSignalHandlers() {
    // No SA_RESTART for Ctrl+C: a blocking system call should return.
    Install(SIGINT, OnInterrupt, 0);
    Install(SIGTERM, OnTerminate, 0);
    Install(SIGHUP, OnTerminate, 0);
    Install(SIGWINCH, OnWindowChange, SA_RESTART);
    Install(SIGTSTP, OnStop, SA_RESTART);
    Install(SIGCONT, OnContinue, SA_RESTART);
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
        Install(kFatalSignals[i], OnFatal, 0, &gPreviousFatal[i]);
    for (int sig : kEndingSignals) InstallEnding(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) InstallEnding(sig);
    // A reader that went away (a closed pipe on standard output or a client
    // of the command channel) shows up as a failed write, not as death.
    signal(SIGPIPE, SIG_IGN);
    // A write beyond the file-size limit fails (EFBIG) and is reported like
    // any failed write, instead of killing the interpreter mid-write.
    signal(SIGXFSZ, SIG_IGN);
}

void InstallScriptSignalHandlers() {
    gInterruptEnds.store(true);
    Install(SIGPIPE, OnBrokenPipe, 0);
}

void AddExitHook(void (*hook)()) {
    int n = gExitHookCount.load();
    if (n >= kMaxExitHooks || !hook) return;
    gExitHooks[static_cast<std::size_t>(n)] = hook;
    gExitHookCount.store(n + 1);
}

void LeaveForWantOfMemory(int status) {
    static constexpr char kText[] = "pelko: out of memory\n";
    TerminalRestoreSignalSafe();
    ssize_t written = ::write(STDERR_FILENO, kText, sizeof kText - 1);
    (void)written;  // nothing more can be done about standard error
    RunExitHooks();
    _exit(status);
}

void InstallOutOfMemoryEnd(int status) {
    gOutOfMemoryStatus.store(status);
    std::set_terminate(OnStdTerminate);
}
