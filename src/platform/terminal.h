// The process's own standard input and output: a tConsoleIO over them, raw
// keyboard mode with the original terminal state kept where a signal handler
// can reach it, and a wake-up pipe through which signals end a waiting read.
#pragma once

#include <atomic>
#include <memory>
#include <string_view>

#include "platform/screen.h"

// A console byte stream over file descriptors 0 and 1. Reads are buffered;
// a Ctrl+C (gInterrupt) makes a waiting read return kIOInterrupted and a
// changed window size kIOResized (when `watch_size` is set).
std::unique_ptr<tConsoleIO> CreateStdConsoleIO(bool watch_size);

// Writes all of `text` to standard output at once, before the console takes
// it over; 0, or the error number of the write that failed.
int WriteStdOutAll(std::string_view text);

// Standard output that cannot be written: the first write error other than
// EPIPE is kept, and a standard output that was closed when the process
// started counts as one (EBADF) at its first write. 0 while nothing failed.
int StdOutWriteError();
// Where a failed write ends the session (a script run): nothing more is
// written, input reads as ended and a running program stops, as after EPIPE.
// Elsewhere the output is dropped and the session goes on.
void SetStdOutFailureEndsSession(bool ends);

// True when standard input and output are terminals.
bool StdIsTerminal();
// The terminal's columns and rows; false when they cannot be read.
bool QueryTerminalSize(int& columns, int& rows);

// Saves the terminal state (once) and switches to raw input: no echo, no
// line editing, no flow control; Ctrl+C still raises SIGINT.
bool TerminalEnterRaw();
// Back to the saved state.
void TerminalLeaveRaw();
// Whether the terminal is in raw mode now.
bool TerminalIsRaw();

// The row (0-based) below which the shell's prompt should appear when the
// terminal is restored from a signal handler; kept up to date by the screen.
void SetTerminalResumeRow(int row);

// For signal handlers (async-signal-safe): puts the saved terminal state
// back, resets colours and the scroll region, shows the cursor. True when
// raw mode was on.
bool TerminalRestoreSignalSafe();
// For signal handlers: raw mode again (after a stop), as TerminalEnterRaw
// set it.
void TerminalReenterRawSignalSafe();
// For signal handlers: the process was stopped and goes on again; the
// console repaints the terminal (whatever the shell showed meanwhile) at
// its next operation, and a waiting read is woken up for it.
void TerminalContinuedSignalSafe();
// For signal handlers: wakes a read waiting on standard input.
void TerminalWakeSignalSafe();

// Set by SIGWINCH.
extern std::atomic<bool> gWinchPending;
