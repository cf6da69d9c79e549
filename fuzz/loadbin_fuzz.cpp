// Fuzz target: the binary program reader on arbitrary files. The input is
// read with LoadBin from a memory stream into the program of a whole
// interpreter; the stored chain must stay consistent, and the lines it
// accepted (whose texts come straight from the file, not from the scanner)
// are then listed and run, so that the decoder and the executor meet
// tokenized lines no scanner would produce.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_session.h"
#include "platform/files.h"
#include "program/program.h"

namespace {

// What the session types once the file is loaded.
constexpr const char* kCommands = "LIST\nRUN\nLIST 10-\nCONTINUE\n";

// The chain runs in strictly ascending order and holds fCount lines.
void CheckChain(const tcProgram& program) {
    uint32_t count = 0;
    const tProgramLine* prev = nullptr;
    for (const tProgramLine* line = program.fFirstProgramLine; line; line = line->NextProgramLine) {
        if (line->PrevProgramLine != prev || (prev && prev->ProgramLineNr >= line->ProgramLineNr) ||
            line->ProgramLineNr == 0 || line->TextLen != static_cast<int32_t>(line->TextScan.size())) {
            std::fprintf(stderr, "program chain broken at line %d\n", line->ProgramLineNr);
            std::abort();
        }
        prev = line;
        ++count;
    }
    if (prev != program.fLastProgramLine || count != program.fCount || count > 10000) {
        std::fprintf(stderr, "program holds %u lines, fCount says %u\n", count, program.fCount);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    tFuzzSession session(kCommands, {});
    tMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
    gProgram->LoadBin(stream);
    CheckChain(*gProgram);
    session.Shell().Run();
    CheckChain(*gProgram);
    return 0;
}
