// A whole interpreter for one fuzz input: a console (transcript or terminal
// mode) over a byte stream that serves the input and throws the output
// away, the shell built as at start-up, the sandbox on and a bound on the
// lines a run may execute. Shared by the fuzz targets that drive it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/func.h"
#include "expression/scanner.h"
#include "platform/sandbox.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "platform/system.h"
#include "program/program.h"
#include "shell/pelko.h"

// Program lines one fuzz input may run in all: enough for loops and nested
// runs to do real work, few enough that every input ends within milliseconds.
constexpr uint64_t kFuzzLineBudget = 1000;

// Serves a fixed block of bytes as standard input; output goes nowhere.
class tFuzzConsoleIO : public tConsoleIO {
public:
    explicit tFuzzConsoleIO(std::string_view input) : fInput(input) {}
    int ReadByte() override {
        if (fPos >= fInput.size()) return kIOEnd;
        return static_cast<unsigned char>(fInput[fPos++]);
    }
    int ReadByteTimeout(int /*timeout_ms*/) override { return ReadByte(); }
    void WriteBytes(std::string_view /*bytes*/) override {}

private:
    std::string fInput;
    std::size_t fPos = 0;
};

// The console and the shell for one input; the destructor shuts the shell
// down in its fixed order and leaves no global pointing anywhere.
class tFuzzSession {
public:
    // A terminal-mode console (raw keys, escape sequences, the field editor)
    // when `terminal` is set, else the transcript console.
    tFuzzSession(std::string_view input, const std::vector<std::string>& args, bool terminal = false) {
        SetSandbox(true);
        SetExitCode(0);
        ClearInterrupt();
        gError = false;
        tcPelko::SetLineBudget(kFuzzLineBudget);
        auto io = std::make_unique<tFuzzConsoleIO>(input);
        fScreen = terminal ? tScreenCrt::CreateTerminal(std::move(io), 80, 25)
                           : tScreenCrt::CreateTranscript(std::move(io));
        gScreen = fScreen.get();
        fArgs = args;
        for (std::string& a : fArgs) fArgv.push_back(a.data());
        fShell = std::make_unique<tcPelko>(static_cast<int>(fArgv.size()), fArgv.data());
        PelkoApp = fShell.get();
    }
    ~tFuzzSession() {
        PelkoApp = nullptr;
        fShell.reset();
        gScreen = nullptr;
        fScreen.reset();
    }
    tFuzzSession(const tFuzzSession&) = delete;
    tFuzzSession& operator=(const tFuzzSession&) = delete;

    tcPelko& Shell() { return *fShell; }

private:
    std::unique_ptr<tScreenCrt> fScreen;
    std::vector<std::string> fArgs;
    std::vector<char*> fArgv;
    std::unique_ptr<tcPelko> fShell;
};

// Command-line options chosen by the low bits of a fuzz input's first byte:
// the trace log (which the sandbox keeps off the disk, but whose texts are
// still built) and silent mode. Bit 2 picks the terminal console (FuzzTerminal).
inline std::vector<std::string> FuzzOptions(unsigned char selector) {
    std::vector<std::string> args;
    if (selector & 1) args.emplace_back("-G=ON");
    if (selector & 2) args.emplace_back("-S");
    return args;
}

inline bool FuzzTerminal(unsigned char selector) { return (selector & 4) != 0; }

// Aborts, so that the fuzzer keeps the input, when the interpreter's state
// broke an invariant: the program chain runs in strictly ascending order,
// agrees with fCount and stays within the line limit; the value stack's top
// stays within the stack.
inline void CheckInterpreterState() {
    uint32_t count = 0;
    const tProgramLine* prev = nullptr;
    for (const tProgramLine* line = gProgram->fFirstProgramLine; line; line = line->NextProgramLine) {
        if (line->PrevProgramLine != prev || (prev && prev->ProgramLineNr >= line->ProgramLineNr) ||
            line->ProgramLineNr == 0 || line->TextLen != static_cast<int32_t>(line->TextScan.size())) {
            std::fprintf(stderr, "program chain broken at line %d\n", line->ProgramLineNr);
            std::abort();
        }
        prev = line;
        ++count;
    }
    if (prev != gProgram->fLastProgramLine || count != gProgram->fCount || count > 10000) {
        std::fprintf(stderr, "program holds %u lines, fCount says %u\n", count, gProgram->fCount);
        std::abort();
    }
    if (gTop < 0 || gTop > kValueStackSize) {
        std::fprintf(stderr, "value stack top %d\n", gTop);
        std::abort();
    }
}
