// Process signals: Ctrl+C as a request to stop the running program, Ctrl+Z
// (the terminal given back for the stop and taken again after it), and the
// exit paths (SIGTERM, SIGHUP, fatal signals) that must give the terminal
// back and remove what the interpreter left in the file system.
#pragma once

#include <atomic>

// Set by SIGINT; the run loop, PAUSE and the field editor look at it.
extern std::atomic<bool> gInterrupt;

inline bool InterruptPending() { return gInterrupt.load(std::memory_order_relaxed); }
// Clears a pending Ctrl+C (the run reacted to it).
void ClearInterrupt();

// Installs the handlers. A second Ctrl+C within a second while the first is
// still pending ends the process after restoring the terminal.
void InstallSignalHandlers();

// Registers a routine run on every abnormal exit path (SIGTERM, SIGHUP, a
// second Ctrl+C, a fatal signal) before the process ends; it must be
// async-signal-safe. At most kMaxExitHooks hooks are kept.
constexpr int kMaxExitHooks = 4;
void AddExitHook(void (*hook)());
