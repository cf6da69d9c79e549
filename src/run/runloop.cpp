// The run loop: the walk over the stored lines for both executors, TRACE
// markers, breakpoints, the line budget, Ctrl+C, colours restored and
// "* Done *" after a run.
#include "run/runloop.h"

#include <cassert>
#include <charconv>
#include <new>

#include "compile/linecode.h"
#include "compile/nodes.h"
#include "diagnostics/func.h"
#include "expression/scanner.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "platform/system.h"
#include "program/program.h"

uint64_t gLineBudget = UINT64_MAX;

namespace {

// The tokenized STOP command that a breakpoint executes before its line.
const tShortString kStopTextScan{std::string_view("\x01\x02", 2)};

// Writes the trace marker "<nr>" without building a heap string.
void WriteTraceMarker(int32_t nr) {
    char buf[16] = "<";
    auto res = std::to_chars(buf + 1, buf + sizeof buf - 1, nr);
    *res.ptr++ = '>';
    gScreen->Write(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
}

// Counts one executed line against a limited budget; when it is spent, the
// run ends instead (every outer run loop then ends the same way) and the
// line must not execute.
bool SpendLineBudget(tcStatement& executor) {
    if (gLineBudget-- != 0) return true;
    gLineBudget = 0;
    executor.StopRunning();
    return false;
}

// Moves the cursor to a line's successor. The line after is the cursor's
// own link, which also holds for a line changed or freed while it ran.
void GoOn(tcProgram& program, tSuccessor next) {
    if (next.How != tSuccessor::kLineAfter) program.GotoLine(next.Line);
    if (next.How != tSuccessor::kAt) program.GotoNext();
}

// The same for the successor the line left in the executor, which is then
// the line after again, for the next line.
void GoOn(tcProgram& program, tcStatement& executor) {
    if (executor.fSuccessor.How == tSuccessor::kLineAfter) [[likely]]
        return program.GotoNext();
    GoOn(program, executor.fSuccessor);
    executor.fSuccessor = {};
}

}  // namespace

tcRunLoop::tcRunLoop(tcStatement& executor) : fExecutor(executor) {
    fExecutor.fRunDriver = this;
    SetRunState(this);
}

tcRunLoop::~tcRunLoop() {
    SetRunState(nullptr);
    if (fExecutor.fRunDriver == this) fExecutor.fRunDriver = nullptr;
}

int32_t tcRunLoop::ReportLineNr() const { return gProgram->ReportLineNr(); }

std::string tcRunLoop::ReportLineText() const { return gProgram->TextScan2Text(gProgram->ReportText()); }

std::string tcRunLoop::ReportTextScan() const { return std::string(gProgram->ReportText()); }

bool tcRunLoop::NestingFull() {
    if (fDepth < kMaxRunNesting) return false;
    PrintError(err_InterpreterError, "RUN nested deeper than " + std::to_string(kMaxRunNesting) + " run loops");
    return true;
}

void tcRunLoop::RunLines(tSuccessor first) {
    assert(fDepth < kMaxRunNesting);
    ++fDepth;
    const tCrtColor colorFG = gScreen->fTextColorFG;
    const tCrtColor colorBG = gScreen->fTextColorBG;
    const int32_t outerLineNr = fExecutor.fRunLineNr;
    fExecutor.BeginRun();
    // Neither changes during a run: the log is opened at start-up only. With
    // the trace log on, every step must write its lines, so the lines go the
    // reading way.
    try {
        if (gCompileLines && !LogOn())
            Walk<true>(first);
        else
            Walk<false>(first);
    } catch (const std::bad_alloc&) {
        // Memory ran out in a compiled line (a read line reports it itself):
        // an error in that line, which ends the run as any error does.
        // A tree it left may have met a fault that nothing saw.
        gTreeFault = false;
        ReleaseMemoryReserve();
        PrintError(err_InterpreterError, "out of memory");
        RenewMemoryReserve();
    }
    // A line left by running out of memory did not hand its successor back.
    fExecutor.fSuccessor = {};
    fExecutor.fRunLineNr = outerLineNr;
    fExecutor.EndRun();
    gScreen->SetTextColorFG(colorFG);
    gScreen->SetTextColorBG(colorBG);
    if (fShowDone) {
        gScreen->NextLine();
        gScreen->Writeln("* Done *");
        gScreen->NextLine();
    }
    --fDepth;
}

void (*gBetweenLinesHook)() = nullptr;

bool tcRunLoop::BetweenLines(bool lineRan) {
    gAttention.store(false, std::memory_order_release);  // a raise from here on stays
    if (gBetweenLinesHook) [[unlikely]]
        gBetweenLinesHook();
    ShareThreadBetweenLines();
    tcStatement& executor = fExecutor;
    const tcProgram& program = *gProgram;
    if (InterruptPending()) {
        // Ctrl+C stops the run after the line it came in; one that was
        // pending before the first line waits for that line.
        if (lineRan)
            executor.StopByInterrupt(executor.fRunLineNr);
        else
            RaiseAttention();
    }
    if (!executor.fProgRun || program.fEOP) {
        RaiseAttention();  // the run loops around this one end too
        return false;
    }
    const tProgramLine& cur = *program.Cur();
    executor.fRunLineNr = cur.ProgramLineNr;
    if (executor.fTrace) WriteTraceMarker(cur.ProgramLineNr);
    if (cur.BreakPoint) executor.fExecLine(&executor, kStopTextScan);
    const bool budget = gLineBudget != UINT64_MAX;
    if (budget && !SpendLineBudget(executor)) {
        RaiseAttention();
        return false;
    }
    if (executor.fTrace || program.fAnyBreakPoint || budget || !executor.fProgRun) RaiseAttention();
    return true;
}

// One line after the other until BetweenLines ends the run. The flag is
// the only test between two lines while nothing is raised.
template <bool Compiled>
void tcRunLoop::Walk(tSuccessor first) {
    tcStatement& executor = fExecutor;
    tcProgram& program = *gProgram;  // the same store for the whole run
    executor.fSuccessor = {};
    GoOn(program, first);
    if (!BetweenLines(false)) return;
    // Every error ends the run, so no line of it starts after one: cleared
    // once here, not before each compiled line (a read line clears it).
    gError = false;
    // The stored current line, kept here as well as in the cursor: after a
    // compiled line that handed back its successor nothing else moved the
    // cursor, so the next line is known without reading the cursor back.
    tProgramLine* stored = program.fCurStored;
    for (;;) {
        // A stored line runs its compiled form; a line that was changed while
        // it ran (its text kept in the cursor) reads its executed form. Each
        // hands back its successor (a compiled line a stored line it went to
        // without changing anything else, or none for the executor's), and
        // the cursor moves there.
        if (Compiled && stored) {
            // The line names itself as the running line wherever it may
            // report; one that hands back a stored line is still stored,
            // and is named here only when the flag calls for the steps
            // between lines (a Ctrl+C names the line it came in).
            if (tProgramLine* next = RunCompiledLine(*stored, executor)) [[likely]] {
                program.JumpStored(next);
                if (gAttention.load(std::memory_order_acquire)) [[unlikely]] {
                    executor.fRunLineNr = stored->ProgramLineNr;
                    if (!BetweenLines(true)) return;
                    stored = program.fCurStored;
                } else {
                    stored = next;
                }
                continue;
            }
            // The line may be freed by what it ran: nothing of it is used.
            GoOn(program, executor);
        } else {
            executor.fRunLineNr = program.Cur()->ProgramLineNr;
            program.getCurProgramLineTextScan(gScanner->fPrgm);
            executor.fExecLine(&executor, gScanner->fPrgm);
            GoOn(program, executor);
        }
        stored = program.fCurStored;
        if (gAttention.load(std::memory_order_acquire)) [[unlikely]] {
            if (!BetweenLines(true)) return;
            stored = program.fCurStored;
        }
    }
}
