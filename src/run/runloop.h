// tcRunLoop: the run loop above both executors. It walks the stored lines,
// shows TRACE markers, stops at breakpoints and on Ctrl+C, counts the line
// budget, and runs each line by the reading executor or its compiled form.
#pragma once

#include <cstdint>
#include <string>

#include "diagnostics/func.h"
#include "statement/statement.h"

// RUN inside running programs nests run loops; this bounds the nesting so
// the native stack cannot overflow.
constexpr int kMaxRunNesting = 64;

// Lines a run may still execute; a test-only sandbox lowers it so that a
// program without end stops. The run loop counts every line it executes.
extern uint64_t gLineBudget;

// Called between two lines whenever the attention flag was raised: where
// tests store lines during a run, as the command channel would (never
// while a line runs). Null in the shipped program.
extern void (*gBetweenLinesHook)();

class tcRunLoop final : public tRunDriver, public tRunState {
public:
    // Registers the loop with the executor (RUN, CONTINUE) and with the
    // reports (the running line, ending the run); the destructor undoes it.
    explicit tcRunLoop(tcStatement& executor);
    ~tcRunLoop();
    tcRunLoop(const tcRunLoop&) = delete;
    tcRunLoop& operator=(const tcRunLoop&) = delete;

    // "* Done *" after each run; a script's output is only its own.
    bool fShowDone = true;

    // Runs the stored lines from `first` until the program ends or
    // something ends the run.
    void RunLines(tSuccessor first) override;
    bool NestingFull() override;

    bool Running() const override { return fExecutor.fProgRun; }
    int32_t ReportLineNr() const override;
    std::string ReportLineText() const override;
    std::string ReportTextScan() const override;
    int32_t RunLineNr() const override { return fExecutor.fRunLineNr; }
    void StopRun() override { fExecutor.StopRunning(); }

private:
    // The walk, with the executor chosen once per run. It alone moves the
    // cursor during the run: each line hands back its successor.
    template <bool Compiled>
    void Walk(tSuccessor first);
    // What is to be done between two lines when the attention flag is up:
    // Ctrl+C in the line that ran (`lineRan`), the end of the run or of the
    // program (false), then the next line's trace marker, breakpoint and
    // budget. Raises the flag again while any of those stays to be done.
    bool BetweenLines(bool lineRan);

    tcStatement& fExecutor;
};
