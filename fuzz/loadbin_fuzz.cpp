// Fuzz target: the binary program reader on arbitrary files. The input is
// read with LoadBin from a memory stream into the program of a whole
// interpreter; the stored chain must stay consistent, and the lines it
// accepted (whose texts come straight from the file, not from the scanner)
// are then listed and run, so that the decoder and the executor meet
// tokenized lines no scanner would produce.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_session.h"
#include "platform/files.h"
#include "program/program.h"

namespace {

// What the session types once the file is loaded.
constexpr const char* kCommands = "LIST\nRUN\nLIST 10-\nCONTINUE\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    tFuzzSession session(kCommands, {});
    tMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
    gProgram->LoadBin(stream);
    CheckInterpreterState();
    session.Shell().Run();
    CheckInterpreterState();
    return 0;
}
