// CHECK [range], pelko --check FILE..., -W and LOAD's cut-line warning: the
// findings come from CheckLine; here they are placed (a column in the
// listing or in the file) and shown.
#include "shell/checkcmd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/func.h"
#include "platform/errout.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/terminal.h"
#include "program/program.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "statement/check.h"
#include "tokenizer/textscanner.h"

namespace {

constexpr std::string_view kCheckOption = "--check";
// The highest line number a program can hold.
constexpr int64_t kMaxLineNr = 2147483647;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads LIST's range: "n", "n-", "-m", "n-m" (blanks anywhere between).
// A number past the highest line number sets `tooLarge`, as LIST reports it.
bool ReadRange(std::string_view args, int32_t& start, int32_t& end, bool& tooLarge) {
    std::size_t i = 0;
    auto blanks = [&] {
        while (i < args.size() && args[i] == ' ') ++i;
    };
    auto number = [&](int32_t& out) {
        blanks();
        if (i >= args.size() || !IsDigit(args[i])) return false;
        int64_t v = 0;
        for (; i < args.size() && IsDigit(args[i]); ++i) {
            v = v * 10 + (args[i] - '0');
            if (v > kMaxLineNr) {
                tooLarge = true;
                v = kMaxLineNr;
            }
        }
        out = static_cast<int32_t>(v);
        return true;
    };
    start = 1;
    end = static_cast<int32_t>(kMaxLineNr);
    blanks();
    if (i == args.size()) return true;
    if (args[i] == '-') {
        ++i;
        if (!number(end)) return false;
    } else {
        if (!number(start)) return false;
        blanks();
        if (i < args.size() && args[i] == '-') {
            ++i;
            blanks();
            if (i < args.size() && !number(end)) return false;
        } else {
            end = start;
        }
    }
    blanks();
    return i == args.size();
}

bool StoredLineExists(int32_t nr) { return gProgram->GetLineFromProgLineNr(nr) != nullptr; }

std::string Plural(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// The column (1-based) in `text` where the byte at `pos` of its TextScan
// comes from: the shortest start of the text whose tokenized form already
// agrees with the whole line's up to that byte and holds it. One past the
// text when no start does (a finding at the end of the line).
uint32_t SourceColumn(std::string_view text, std::string_view textScan, uint32_t pos) {
    tcTextScanner scanner;
    const std::size_t limit = std::min<std::size_t>(text.size(), 255);
    const std::size_t p = pos - 1;  // 0-based byte
    for (std::size_t k = 1; k <= limit; ++k) {
        scanner.SetText(text.substr(0, k));
        const std::string_view ts = scanner.fProgTextScan.view();
        if (ts.size() > p && ts.substr(0, p) == textScan.substr(0, std::min(p, textScan.size()))) {
            return static_cast<uint32_t>(k);
        }
    }
    gError = false;
    return static_cast<uint32_t>(limit + 1);
}

// The column of a cut: the character after the 255th, or where the first
// token that did not fit starts.
uint32_t CutColumn(std::size_t length, std::string_view text, std::string_view stored) {
    if (length > 255) return 256;
    return SourceColumn(text, stored, static_cast<uint32_t>(stored.size() + 1));
}

struct tFileFinding {
    int Line;
    uint32_t Column;
    std::string Sentence;
};

// The findings of one file, as LOAD would read it; false when it cannot be read.
bool CheckFile(const std::string& name, std::vector<tFileFinding>& out) {
    if (LowerCase(ExtractFileExt(name)) == ".pkbb") {
        WriteStdErrLine(name + ": error: a binary program file: --check reads text files (LOADBIN it, then SAVE it as .bas)");
        return false;
    }
    if (!FileExists(name) || IsDirectory(name)) {
        WriteStdErrLine(name + ": error: " + ErrorMessage(FileExists(name) ? err_CannotReadFile : err_FileNotFound, name));
        return false;
    }
    std::unique_ptr<tLineReader> reader = tLineReader::Open(name);
    if (!reader) {
        WriteStdErrLine(name + ": error: " + ErrorMessage(err_CannotReadFile, name));
        return false;
    }
    struct tRead {
        int FileLine;
        std::string Text;
        std::string TextScan;
        int32_t Nr;
        bool Cut;
        std::size_t Length;  // in the file
    };
    std::vector<tRead> lines;
    std::map<int32_t, bool> stored;  // the program as LOAD leaves it
    tcTextScanner scanner;
    std::string line;
    for (int n = 1; reader->Next(line); ++n) {
        // The first line of a script may name the interpreter for the system.
        if (line.empty() || (n == 1 && line.starts_with("#!"))) continue;
        scanner.SetText(line);
        if (gError) {  // a line number too large: LOAD stores nothing
            out.push_back({n, 1, "the line number is too large: LOAD drops the line"});
            gError = false;
            continue;
        }
        const int32_t nr = scanner.fProgLineNr;
        const std::string ts(scanner.fProgTextScan.view());
        if (nr > 0) stored[nr] = !ts.empty();
        const std::size_t length = reader->Length();
        lines.push_back({n, line, ts, nr, scanner.fCut || length > line.size(), length});
    }
    if (reader->Failed()) {
        WriteStdErrLine(name + ": error: " + ErrorMessage(err_CannotReadFile, name));
        return false;
    }
    const tLineExists exists = [&stored](int32_t nr) {
        auto it = stored.find(nr);
        return it != stored.end() && it->second;
    };
    for (const tRead& r : lines) {
        if (r.Cut) out.push_back({r.FileLine, CutColumn(r.Length, r.Text, r.TextScan), CutSentence(r.Length)});
        for (const tFinding& f : CheckLine(r.TextScan, exists))
            out.push_back({r.FileLine, SourceColumn(r.Text, r.TextScan, f.Pos), f.Sentence});
    }
    std::stable_sort(out.begin(), out.end(), [](const tFileFinding& a, const tFileFinding& b) {
        return a.Line != b.Line ? a.Line < b.Line : a.Column < b.Column;
    });
    return true;
}

}  // namespace

bool TakeOverCheck(std::string_view line) {
    std::size_t at = line.find_first_not_of(' ');
    if (at == std::string_view::npos || line.size() - at < 5) return false;
    std::string word;
    for (std::size_t i = at; i < at + 5; ++i) word += static_cast<char>(line[i] >= 'a' && line[i] <= 'z' ? line[i] - 32 : line[i]);
    if (word != "CHECK") return false;
    std::string_view args = line.substr(at + 5);
    if (!args.empty() && args[0] != ' ') return false;  // a longer name
    const std::size_t next = args.find_first_not_of(' ');
    if (next != std::string_view::npos && args[next] == '=') return false;  // an assignment keeps its meaning
    gError = false;
    PrintLog("do_Check");
    int32_t start, end;
    bool tooLarge = false;
    if (!ReadRange(args, start, end, tooLarge)) {
        PrintError(err_NumberExpected, "");
        return true;
    }
    if (tooLarge) {
        PrintError(err_LineNumberTooLarge, "");
        return true;
    }
    std::size_t findings = 0, lines = 0;
    for (const tProgramLine* l = gProgram->fFirstProgramLine; l; l = l->NextProgramLine) {
        if (InterruptPending()) return true;  // Ctrl+C ends a long check, as it ends a long LIST
        if (l->ProgramLineNr < start || l->ProgramLineNr > end) continue;
        const std::vector<tFinding> found = CheckLine(l->TextScan.view(), StoredLineExists);
        if (found.empty()) continue;
        ++lines;
        const std::string listing = Trim(std::to_string(l->ProgramLineNr) + " " + gProgram->TextScan2Text(l->TextScan.view()));
        for (const tFinding& f : found) {
            ++findings;
            const uint32_t column = ListingColumn(l->ProgramLineNr, l->TextScan.view(), f.Pos);
            gScreen->Writeln(listing);
            gScreen->Writeln(std::string(column - 1, ' ') + "^ " + f.Sentence);
        }
    }
    if (findings == 0)
        gScreen->Writeln("No findings");
    else
        gScreen->Writeln(Plural(findings, "finding", "findings") + " in " + Plural(lines, "line", "lines"));
    return true;
}

int CheckOptionIndex(int argc, char** argv) {
    for (int i = 0; i < argc; ++i)
        if (std::string_view(argv[i]) == kCheckOption) return i;
    return -1;
}

int CheckFiles(int argc, char** argv) {
    const int first = CheckOptionIndex(argc, argv) + 1;
    if (first >= argc) {
        WriteStdErrLine("pelko: --check needs the names of the files to check");
        return 2;
    }
    bool unreadable = false, found = false;
    std::string text;
    for (int i = first; i < argc; ++i) {
        const std::string name = argv[i];
        std::vector<tFileFinding> findings;
        if (!CheckFile(name, findings)) {
            unreadable = true;
            continue;
        }
        for (const tFileFinding& f : findings) {
            found = true;
            text += name + ":" + std::to_string(f.Line) + ":" + std::to_string(f.Column) + ": warning: " + f.Sentence + "\n";
        }
    }
    // Findings that cannot be written are no result: said, and status 2.
    if (const int err = WriteStdOutAll(text); err != 0) {
        if (err != EPIPE) WriteStdErrLine(std::string("pelko: cannot write to standard output: ") + std::strerror(err));
        return 2;
    }
    return unreadable ? 2 : found ? 1 : 0;
}

void WarnFindings(int32_t nr, std::string_view textScan) {
    for (const tFinding& f : CheckLine(textScan))
        PrintWarning(wrn_Check, "Line " + std::to_string(nr) + ", column " +
                                    std::to_string(ListingColumn(nr, textScan, f.Pos)) + ": " + f.Sentence);
}

void WarnCutLine(int32_t nr, std::string_view text, std::size_t length) {
    const std::string name = nr > 0 ? "Line " + std::to_string(nr) : "The line \"" + std::string(text.substr(0, 20)) + "...\"";
    if (length > 255)
        PrintWarning(wrn_Check, name + " was cut: it has " + std::to_string(length) +
                                    " characters, LOAD keeps the first 255");
    else
        PrintWarning(wrn_Check, name + " was cut: its tokenized form passes 255 bytes, LOAD drops the rest");
}
