// The run loop: the walk over the stored lines for both executors, TRACE
// markers, breakpoints, the line budget, Ctrl+C, colours restored and
// "* Done *" after a run.
#include "run/runloop.h"

#include <charconv>

#include "compile/linecode.h"
#include "expression/scanner.h"
#include "platform/screen.h"
#include "platform/signals.h"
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

// Counts one executed line against the budget; when it is spent, the run
// ends instead (every outer run loop then ends the same way) and the line
// must not execute.
[[gnu::always_inline]] inline bool SpendLineBudget(tcStatement& executor) {
    if (gLineBudget-- != 0) [[likely]]
        return true;
    gLineBudget = 0;
    executor.fProgRun = false;
    return false;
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

void tcRunLoop::RunLines() {
    const tCrtColor colorFG = gScreen->fTextColorFG;
    const tCrtColor colorBG = gScreen->fTextColorBG;
    const int32_t outerLineNr = fExecutor.fRunLineNr;
    fExecutor.BeginRun();
    // Neither changes during a run: the log is opened at start-up only. With
    // the trace log on, every step must write its lines, so the lines go the
    // reading way.
    if (gCompileLines && !LogOn())
        Walk<true>();
    else
        Walk<false>();
    fExecutor.fRunLineNr = outerLineNr;
    fExecutor.EndRun();
    gScreen->SetTextColorFG(colorFG);
    gScreen->SetTextColorBG(colorBG);
    if (fShowDone) {
        gScreen->NextLine();
        gScreen->Writeln("* Done *");
        gScreen->NextLine();
    }
}

template <bool Compiled>
void tcRunLoop::Walk() {
    tcStatement& executor = fExecutor;
    tcProgram& program = *gProgram;  // the same store for the whole run
    while (executor.fProgRun && !program.fEOP) {
        const tProgramLine& cur = program.fCurProgramLine;
        const int32_t nr = cur.ProgramLineNr;
        executor.fRunLineNr = nr;
        if (executor.fTrace) WriteTraceMarker(nr);
        if (cur.BreakPoint) executor.fExecLine(&executor, kStopTextScan);
        // A stored line runs its compiled form; a line that was changed while
        // it ran (its text kept in the cursor) reads its executed form.
        if (SpendLineBudget(executor)) [[likely]] {
            if (tProgramLine* stored = program.fCurStored; Compiled && stored) {
                RunCompiledLine(*stored, executor);  // may free the line: nothing of it is used after
            } else {
                program.getCurProgramLineTextScan(gScanner->fPrgm);
                executor.fExecLine(&executor, gScanner->fPrgm);
            }
        }
        if (InterruptPending()) executor.StopByInterrupt(nr);
        // A jump (GOTO, GOSUB) has placed the cursor already.
        if (static_cast<uint32_t>(executor.fCurStatement - stmt_goto) > stmt_gosub - stmt_goto) program.GotoNext();
    }
}
