// The program store: ordered insertion, replacement, deletion, the cursor
// and its copy of the current line, the line limit, the index by number and
// the listing.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "diagnostics/func.h"
#include "expression/scanner.h"
#include "platform/screen.h"
#include "program/program.h"

namespace {

// "print 1" as the tokenizer stores it.
const std::string kPrint1("\x05\x02\x20\x31", 4);
const std::string kPrint2("\x05\x02\x20\x32", 4);

// The line numbers along the chain, checked against the backward links,
// the count and the index.
std::vector<int32_t> Numbers(const tcProgram& p) {
    std::vector<int32_t> forward;
    const tProgramLine* prev = nullptr;
    for (const tProgramLine* l = p.fFirstProgramLine; l; prev = l, l = l->NextProgramLine) {
        EXPECT_EQ(l->PrevProgramLine, prev);
        EXPECT_EQ(p.GetLineFromProgLineNr(l->ProgramLineNr), l);
        EXPECT_EQ(l->TextLen, static_cast<int32_t>(l->TextScan.size()));
        forward.push_back(l->ProgramLineNr);
    }
    EXPECT_EQ(p.fLastProgramLine, prev);
    EXPECT_EQ(p.fCount, forward.size());
    return forward;
}

void Store(tcProgram& p, std::initializer_list<int32_t> numbers) {
    for (int32_t n : numbers) p.SetLineScan(n, kPrint1);
}

using Nrs = std::vector<int32_t>;

}  // namespace

TEST(ProgramStore, InsertsInAscendingOrder) {
    tcProgram p;
    Store(p, {20, 10, 30});
    EXPECT_EQ(Numbers(p), (Nrs{10, 20, 30}));
    Store(p, {5, 25, -3, 70000});
    EXPECT_EQ(Numbers(p), (Nrs{-3, 5, 10, 20, 25, 30, 70000}));
    p.SetLineScan(0, kPrint1);  // line 0 is never stored
    EXPECT_EQ(p.fCount, 7u);
}

TEST(ProgramStore, ReplaceKeepsBreakpointAndPosition) {
    tcProgram p;
    Store(p, {10, 20, 30});
    p.SetBreakPoint(20, true);
    const std::string longer = kPrint1 + "+1";
    p.SetLineScan(20, longer);
    EXPECT_EQ(Numbers(p), (Nrs{10, 20, 30}));
    const tProgramLine* l = p.GetLineFromProgLineNr(20);
    EXPECT_TRUE(l->BreakPoint);
    EXPECT_EQ(l->TextScan.view(), longer);
    EXPECT_EQ(l->TextLen, 6);
}

TEST(ProgramStore, DeletesLines) {
    tcProgram p;
    Store(p, {10, 20, 30, 40});
    p.SetLineScan(20, "");  // middle
    p.SetLineScan(20, "");  // again: nothing
    p.SetLineScan(99, "");  // never stored: nothing
    EXPECT_EQ(Numbers(p), (Nrs{10, 30, 40}));
    p.SetLineScan(10, "");  // first
    p.SetLineScan(40, "");  // last
    EXPECT_EQ(Numbers(p), (Nrs{30}));
    p.SetLineScan(30, "");  // the only one
    EXPECT_EQ(Numbers(p), (Nrs{}));
    p.GotoFirst();
    EXPECT_TRUE(p.fEOP);
    Store(p, {7});  // an emptied program takes lines again
    EXPECT_EQ(Numbers(p), (Nrs{7}));
}

// Random stores, replacements and deletions against a plain ordered map:
// the index finds exactly the stored lines after every step (dense numbers
// make long runs of neighbouring slots, which deleting must keep findable),
// and a line stored where a freed one was comes without its breakpoint.
TEST(ProgramStore, IndexAndChainFollowRandomEdits) {
    tcProgram p;
    std::map<int32_t, std::string> model;
    std::mt19937 rng(27);
    for (int step = 0; step < 6000; ++step) {
        const bool dense = step % 2000 < 1500;
        const int32_t nr = dense ? static_cast<int32_t>(1 + rng() % 400)
                                 : static_cast<int32_t>(rng()) | 1;  // anywhere, negative too; never 0
        const std::string text = (rng() % 3 == 0) ? "" : kPrint1 + std::to_string(step);
        if (tProgramLine* old = p.GetLineFromProgLineNr(nr); old && text.empty() && rng() % 2) old->BreakPoint = true;
        p.SetLineScan(nr, text);
        if (text.empty()) {
            model.erase(nr);
        } else {
            if (!model.count(nr)) {
                EXPECT_FALSE(p.GetLineFromProgLineNr(nr)->BreakPoint) << nr;
            }
            model[nr] = text;
        }
        if (step % 500 == 499) {
            Nrs want;
            for (const auto& [n, t] : model) want.push_back(n);
            ASSERT_EQ(Numbers(p), want) << "step " << step;
            for (int32_t n = -5; n <= 405; ++n) {
                const tProgramLine* l = p.GetLineFromProgLineNr(n);
                ASSERT_EQ(l != nullptr, model.count(n) == 1) << n;
                if (l) {
                    EXPECT_EQ(l->TextScan.view(), model[n]);
                }
            }
        }
        if (step == 3000) {
            p.Clear();
            model.clear();
            EXPECT_EQ(p.GetLineFromProgLineNr(nr), nullptr);
        }
    }
    // A full index (about 380 lines: three quarters of 512 slots), lines
    // coming and going: long runs of slots, some of them round the end.
    p.Clear();
    model.clear();
    std::vector<int32_t> stored;
    for (int step = 0; step < 20000; ++step) {
        if (stored.size() < 380 || rng() % 2) {
            const auto nr = static_cast<int32_t>(1 + rng() % 1000000);
            if (model.count(nr)) continue;
            p.SetLineScan(nr, kPrint1);
            model[nr] = kPrint1;
            stored.push_back(nr);
        } else {
            const std::size_t k = rng() % stored.size();
            p.SetLineScan(stored[k], "");
            model.erase(stored[k]);
            stored[k] = stored.back();
            stored.pop_back();
        }
        if (step % 100 == 0) {
            for (int32_t n : stored) ASSERT_NE(p.GetLineFromProgLineNr(n), nullptr) << "step " << step;
            ASSERT_EQ(p.fCount, model.size());
        }
    }
}

#if defined(__SANITIZE_ADDRESS__)
// A freed line stays in its block for reuse; the address checker still
// catches a stale pointer that reads it.
TEST(ProgramStoreDeathTest, AFreedLineCannotBeReadUntilReused) {
    tcProgram p;
    Store(p, {10, 20});
    const tProgramLine* stale = p.GetLineFromProgLineNr(10);
    p.SetLineScan(10, "");
    EXPECT_DEATH(
        {
            volatile int32_t nr = stale->ProgramLineNr;
            (void)nr;
        },
        "use-after-poison");
}
#endif

TEST(ProgramStore, CursorWalksCopiesAndStopsAtTheEnd) {
    tcProgram p;
    EXPECT_TRUE(p.fEOP);
    Store(p, {10, 20});
    p.SetBreakPoint(20, true);
    p.GotoFirst();
    EXPECT_FALSE(p.fEOP);
    EXPECT_EQ(p.Cur()->ProgramLineNr, 10);
    tExecText exec;
    p.getCurProgramLineTextScan(exec);
    EXPECT_EQ(exec.view(), "10 " + kPrint1);

    p.GotoNext();
    EXPECT_TRUE(p.Cur()->BreakPoint);
    p.SetLineScan(20, kPrint2);  // the copy does not see later changes
    EXPECT_EQ(p.CurText(), kPrint1);

    p.GotoNext();  // past the last line
    EXPECT_TRUE(p.fEOP);
    EXPECT_EQ(p.Cur()->ProgramLineNr, 0);
    EXPECT_EQ(p.Cur()->NextProgramLine, nullptr);
    EXPECT_TRUE(p.CurText().empty());
    p.getCurProgramLineTextScan(exec);
    EXPECT_EQ(exec.view(), "0 ");

    p.GotoProgramLine(20);
    EXPECT_EQ(p.CurText(), kPrint2);
    p.GotoProgramLine(15);
    EXPECT_TRUE(p.fEOP);
}

TEST(ProgramStore, CursorCopySurvivesDeletingItsNeighbours) {
    tcProgram p;
    Store(p, {10, 20, 30, 40});
    p.GotoProgramLine(20);
    p.SetLineScan(30, "");
    p.SetLineScan(10, "");
    p.SetLineScan(20, "");  // the current line itself
    p.GotoNext();
    EXPECT_EQ(p.Cur()->ProgramLineNr, 40);
}

// A line reference holds its line only while no line was freed since it was
// found: once its line is deleted it is not known, also after a new line of
// the same number (which may take the freed memory), and then finds that one.
TEST(ProgramStore, LineReferenceIsStaleOnceItsLineIsFreed) {
    tcProgram p;
    tcProgram* saved = gProgram;
    gProgram = &p;
    Store(p, {10, 20});
    tLineRef ref;
    ASSERT_EQ(ref.Resolve(20), p.GetLineFromProgLineNr(20));
    EXPECT_TRUE(ref.Known());
    p.SetLineScan(20, "");
    EXPECT_FALSE(ref.Known());
    EXPECT_EQ(ref.Resolve(20), nullptr);
    Store(p, {20});
    EXPECT_FALSE(ref.Known());
    EXPECT_EQ(ref.Resolve(20), p.GetLineFromProgLineNr(20));
    EXPECT_TRUE(ref.Known());
    gProgram = saved;
}

// The number and the blank come on top of a text of 255 bytes: nothing of
// the text is cut, also behind the largest line number.
TEST(ProgramStore, ExecutedFormHoldsTheWholeText) {
    for (int32_t nr : {65000, 2147483647}) {
        tcProgram p;
        p.SetLineScan(nr, std::string(255, 'x'));
        p.GotoFirst();
        tExecText exec;
        p.getCurProgramLineTextScan(exec);
        EXPECT_EQ(exec.view(), std::to_string(nr) + " " + std::string(255, 'x'));
    }
}

TEST(ProgramStore, ClearEmptiesEverything) {
    tcProgram p;
    Store(p, {10, 20});
    p.GotoFirst();
    gTop = 0;
    p.Clear();
    EXPECT_EQ(Numbers(p), (Nrs{}));
    EXPECT_EQ(p.GetLineFromProgLineNr(10), nullptr);
    EXPECT_TRUE(p.fEOP);
    EXPECT_EQ(gTop, 1);
    Store(p, {20, 10});
    EXPECT_EQ(Numbers(p), (Nrs{10, 20}));
}

TEST(ProgramStore, BreakpointsInProgramOrder) {
    tcProgram p;
    std::vector<int32_t> list{99};
    p.BeakPointList(list);
    EXPECT_TRUE(list.empty());
    Store(p, {10, 20, 30});
    p.SetBreakPoint(30, true);
    p.SetBreakPoint(10, true);
    p.SetBreakPoint(25, true);  // no such line: nothing
    p.BeakPointList(list);
    EXPECT_EQ(list, (Nrs{10, 30}));
    p.SetBreakPoint(30, false);
    p.BeakPointList(list);
    EXPECT_EQ(list, (Nrs{10}));
}

TEST(ProgramStore, ListsARange) {
    tcProgram p;
    Store(p, {10, 20, 30, 70000});
    std::vector<std::string> out;
    p.List(out, 1, 65000);
    EXPECT_EQ(out, (std::vector<std::string>{"10 print 1", "20 print 1", "30 print 1"}));
    p.List(out, 70000, 70000);
    EXPECT_EQ(out, (std::vector<std::string>{"70000 print 1"}));
    p.List(out, 15, 25);
    EXPECT_EQ(out, (std::vector<std::string>{"20 print 1"}));
    p.List(out, 30, 20);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(p.TextScan2HexCode(""), "");
    EXPECT_EQ(p.TextScan2HexCode(kPrint1), "5 2 32 49 ");
}

namespace {

// Collects what the console writes.
class tFakeConsole : public tConsoleIO {
public:
    explicit tFakeConsole(std::string* shown) : fShown(shown) {}
    int ReadByte() override { return -1; }
    int ReadByteTimeout(int) override { return -1; }
    void WriteBytes(std::string_view bytes) override { fShown->append(bytes); }

private:
    std::string* fShown;
};

}  // namespace

// A full program refuses new lines only: replacing and deleting still work.
TEST(ProgramStore, FullProgramRefusesOnlyNewLines) {
    std::string shown;
    std::unique_ptr<tScreenCrt> screen = tScreenCrt::CreateTranscript(std::make_unique<tFakeConsole>(&shown));
    ASSERT_NE(screen, nullptr);
    tScreenCrt* saved = gScreen;
    gScreen = screen.get();

    tcProgram p;
    for (int32_t n = 1; n <= 10000; ++n) p.SetLineScan(n * 2, kPrint1);
    ASSERT_EQ(p.fCount, 10000u);
    ClearLastError();
    p.SetLineScan(3, kPrint1);
    EXPECT_EQ(gLastError.ErrorCode, err_ProgramBufferFull);
    EXPECT_EQ(p.GetLineFromProgLineNr(3), nullptr);
    EXPECT_NE(shown.find("Program buffer full"), std::string::npos);

    ClearLastError();
    p.SetLineScan(4, kPrint2);  // replace
    EXPECT_EQ(p.GetLineFromProgLineNr(4)->TextScan.view(), kPrint2);
    p.SetLineScan(2, "");  // delete
    EXPECT_EQ(gLastError.ErrorCode, no_Error);
    p.SetLineScan(1, kPrint1);  // room again
    EXPECT_EQ(gLastError.ErrorCode, no_Error);
    EXPECT_EQ(p.fCount, 10000u);
    EXPECT_EQ(p.fFirstProgramLine->ProgramLineNr, 1);

    gScreen = saved;
}
