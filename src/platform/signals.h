// Process signals: Ctrl+C as a request to stop the running program, Ctrl+Z
// (the terminal given back for the stop and taken again after it), and the
// exit paths (SIGTERM, SIGHUP, fatal signals, any other signal that ends the
// process) that must give the terminal back and remove what the interpreter
// left in the file system.
#pragma once

#include <atomic>

// Set by SIGINT; the run loop, PAUSE and the field editor look at it.
extern std::atomic<bool> gInterrupt;

inline bool InterruptPending() { return gInterrupt.load(std::memory_order_relaxed); }

// The run loop's one test between two lines: raised by everything it must
// act on there (Ctrl+C, an ended run, the end of the program, TRACE, a
// breakpoint, the test line budget, a change to the lines). The run loop
// clears it when it looks and raises it again while something stays to do.
extern std::atomic<bool> gAttention;
inline void RaiseAttention() { gAttention.store(true, std::memory_order_release); }
// Ctrl+C as the signal handler raises it (a closed output, tests).
inline void RaiseInterrupt() {
    gInterrupt.store(true);
    RaiseAttention();
}
// Between two lines of a run: in a web page the interpreter shares the
// page's one thread, so every few milliseconds the page gets its turn (keys,
// drawing, Ctrl+C); the attention flag stays raised to come back here.
// Elsewhere it does nothing.
#ifdef __EMSCRIPTEN__
void ShareThreadBetweenLines();
#else
inline void ShareThreadBetweenLines() {}
#endif
// Clears a pending Ctrl+C (the run reacted to it).
void ClearInterrupt();

// Installs the handlers. A second Ctrl+C within a second while the first is
// still pending ends the process after restoring the terminal.
void InstallSignalHandlers();

// For a script run, which has no prompt to return to: Ctrl+C ends the
// process at once with status 130, and a closed output (SIGPIPE) ends it
// quietly, killed by that signal as any filter is; both give the terminal
// back and run the exit hooks first. Call after InstallSignalHandlers.
void InstallScriptSignalHandlers();

// Registers a routine run on every abnormal exit path (SIGTERM, SIGHUP, a
// second Ctrl+C, a fatal signal, any other signal that ends the process)
// before the process ends; it must be async-signal-safe. At most
// kMaxExitHooks hooks are kept.
constexpr int kMaxExitHooks = 4;
void AddExitHook(void (*hook)());

// Memory ran out where nothing is left to report it in the usual way (the
// interpreter not built yet, or not even the exception could be made):
// "pelko: out of memory" on standard error, then the exit path of SIGTERM
// (terminal back, hooks run) with `status`. Needs no memory itself.
[[noreturn]] void LeaveForWantOfMemory(int status);
// Makes std::terminate leave that way while memory cannot be had; any
// other terminate still aborts.
void InstallOutOfMemoryEnd(int status);
