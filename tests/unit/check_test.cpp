// The checker against oracles outside it: cutting generated lines where it
// says their rest is never run changes nothing a run shows, both ways; the
// examples give no finding; checking needs no console; any bytes are read.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "differential.h"
#include "statement/check.h"
#include "tokenizer/const.h"
#include "tokenizer/textscanner.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kSessions = 600;
// The prompt's field: a longer typed line would be cut as it is read.
constexpr std::size_t kPromptField = 78;

// The listing of line nr with the given TextScan, as LIST shows it.
std::string Listing(int32_t nr, std::string_view ts) { return std::to_string(nr) + " " + DecodeTextScan(ts); }

// Text that runs after a complete statement only where the checker misses
// it: a PRINT whose output (AFTER and the line number) the typed text and
// the listings never hold in one piece.
std::string Trailer(differential::tChoices& c, int32_t nr) {
    const std::string print = "PRINT \"AF\" + \"TER" + std::to_string(nr) + "\"";
    switch (c.Pick(5)) {
        case 0: return ": " + print;
        case 1: return " " + print;
        case 2: return ", \"AF\" + \"TER" + std::to_string(nr) + "\"";
        case 3: return " ELSE " + print;
        default: return " ^ 2: " + print;
    }
}

struct tVariant {
    std::string Whole, Cut;  // the session as generated (trailers added) and cut where the checker says
    std::map<std::string, std::string> CutListing;  // a cut line's listing before, after
    std::set<int32_t> CutLines;
};

// The session with a trailer on some of its program lines, each typed as
// its listing (so the echo of a typed line is the listing a report shows),
// and the same session with every line cut at its "never run" finding.
tVariant MakeVariant(uint64_t seed) {
    differential::tSeededChoices choices(seed);
    const std::string session = differential::tSessionGenerator(choices).Session();
    differential::tSeededChoices extra(seed * 7919 + 1);
    tVariant v;
    std::istringstream in(session);
    std::string line;
    bool program = true;
    tcTextScanner scanner;
    while (std::getline(in, line)) {
        if (line == "RUN") program = false;
        if (!program) {
            v.Whole += line + "\n";
            v.Cut += line + "\n";
            continue;
        }
        scanner.SetText(line);
        const int32_t nr = scanner.fProgLineNr;
        std::string text = line;
        if (extra.Chance(60)) text += Trailer(extra, nr);
        scanner.SetText(text);
        const std::string ts(scanner.fProgTextScan.view());
        const std::string whole = Listing(nr, ts);
        if (whole.size() > kPromptField) {  // typed as generated: the same both times
            v.Whole += line + "\n";
            v.Cut += line + "\n";
            continue;
        }
        std::string cut = whole;
        for (const tFinding& f : CheckLine(ts))
            if (f.RestNeverRuns) {
                cut = Listing(nr, std::string_view(ts).substr(0, f.Pos - 1));
                while (cut.back() == ' ') cut.pop_back();  // the prompt drops trailing blanks
                v.CutListing[whole] = cut;
                v.CutLines.insert(nr);
                break;
            }
        v.Whole += whole + "\n";
        v.Cut += cut + "\n";
    }
    return v;
}

// The transcript with each cut line's long listing replaced by its cut one
// (error reports and LIST show the line that ran).
std::string Normalised(std::string transcript, const std::map<std::string, std::string>& listings) {
    for (const auto& [whole, cut] : listings)
        for (std::size_t at = 0; (at = transcript.find(whole, at)) != std::string::npos; at += cut.size())
            transcript.replace(at, whole.size(), cut);
    return transcript;
}

TEST(Checker, CuttingANeverRunRestChangesNothingARunShows) {
    int reports = 0, cutSessions = 0;
    for (uint64_t seed = 1; seed <= kSessions && reports < 5; ++seed) {
        const tVariant v = MakeVariant(seed);
        if (v.CutLines.empty()) continue;
        ++cutSessions;
        for (bool reading : {false, true}) {
            const std::string whole = differential::RunSession(v.Whole, reading);
            const std::string cut = differential::RunSession(v.Cut, reading);
            if (Normalised(whole, v.CutListing) != cut) {
                ++reports;
                ADD_FAILURE() << "seed " << seed << (reading ? " (reading path)" : " (compiled)") << "\n"
                              << v.Whole << "\n"
                              << differential::Diff(Normalised(whole, v.CutListing), cut);
            }
            for (int32_t nr : v.CutLines)
                EXPECT_EQ(whole.find("AFTER" + std::to_string(nr)), std::string::npos)
                    << "seed " << seed << ": the rest of line " << nr << " ran";
        }
    }
    EXPECT_GT(cutSessions, static_cast<int>(kSessions / 2));  // the trailers were found, not skipped
}

// The source tree: this file lives in tests/unit/.
fs::path SourceRoot() { return fs::path(__FILE__).parent_path().parent_path().parent_path(); }

TEST(Checker, TheExamplesGiveNoFinding) {
    int files = 0;
    for (const auto& entry : fs::directory_iterator(SourceRoot() / "examples")) {
        if (entry.path().extension() != ".bas") continue;
        ++files;
        std::ifstream in(entry.path());
        std::vector<std::pair<int32_t, std::string>> lines;
        std::set<int32_t> stored;
        tcTextScanner scanner;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line.starts_with("#!")) continue;
            scanner.SetText(line);
            lines.emplace_back(scanner.fProgLineNr, std::string(scanner.fProgTextScan.view()));
            stored.insert(scanner.fProgLineNr);
        }
        const tLineExists exists = [&stored](int32_t nr) { return stored.count(nr) > 0; };
        for (const auto& [nr, ts] : lines)
            for (const tFinding& f : CheckLine(ts, exists))
                ADD_FAILURE() << entry.path().filename() << " line " << nr << ": " << f.Sentence;
    }
    EXPECT_GT(files, 3);
}

// The checker reads, and never evaluates: with no console at all, lines
// that wait for a key or an answer, or draw a number, are checked.
TEST(Checker, ReadsWithoutTheConsole) {
    ASSERT_EQ(gScreen, nullptr);
    tcTextScanner scanner;
    for (const char* line : {"INPUT A, B$", "PRINT key$", "X = rnd * 6", "PAUSE", "PRINT ScrCurPosX",
                             "IF key$ = \"\" THEN PRINT 1"}) {
        scanner.SetText(line);
        const std::vector<tFinding> found = CheckLine(scanner.fProgTextScan.view());
        const bool expectFinding = std::string_view(line).starts_with("IF");  // a comparison of strings
        EXPECT_EQ(found.size(), expectFinding ? 1u : 0u) << line;
    }
}

// Lines of any bytes (a binary program file may store them): the checker
// reads every one without fault and places its findings within the line.
TEST(Checker, AnyBytesAreRead) {
    static const char kBytes[] = {1, 2, 3, 4, 5, 19, 0, 1, 34, '"', '(', ')', ':', ';', ',', '=', '<', '^', '-',
                                  '+', '*', ' ', ' ', '0', '1', '9', '.', 'E', 'A', '$', 20, 21, 22, 23, 24,
                                  26, '\xff', 31, 32, 12, 61, 62};
    differential::tSeededChoices c(2027);
    for (int n = 0; n < 20000; ++n) {
        std::string ts;
        for (uint32_t len = c.Pick(40); len > 0; --len) ts += kBytes[c.Pick(sizeof kBytes)];
        for (const tFinding& f : CheckLine(ts, [](int32_t nr) { return nr % 2 == 0; })) {
            ASSERT_GE(f.Pos, 1u);
            ASSERT_LE(f.Pos, ts.size() + 1) << f.Sentence;
            ASSERT_EQ(f.Sentence.find('\0'), std::string::npos) << f.Sentence;
        }
    }
}

}  // namespace
