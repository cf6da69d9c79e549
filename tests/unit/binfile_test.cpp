// The binary program file: the writer byte for byte, the round trip, and a
// reader that refuses every kind of broken file cleanly, keeping the lines
// read before the fault.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "program/program.h"

namespace {

// "print 1" as the tokenizer stores it.
const std::string kPrint1("\x05\x02\x20\x31", 4);
// "A =1": a variable reference holds a zero byte (its type).
const std::string kAssign("\x13\x00\x01\x41\x20\x3D\x31", 7);

std::string Le32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// A line record as the format lays it out.
std::string Record(int32_t nr, std::string_view text, uint8_t end = 0xFF) {
    return Le32(static_cast<uint32_t>(nr)) + Le32(static_cast<uint32_t>(text.size())) + std::string(text) +
           static_cast<char>(end);
}

// The bytes SaveBin writes for a program.
std::string Save(const tcProgram& p) {
    tMemoryStream s;
    EXPECT_TRUE(p.SaveBin(s));
    return s.Bytes();
}

// A valid file of lines 10 and 20.
std::string TwoLineFile() {
    tcProgram p;
    p.SetLineScan(10, kPrint1);
    p.SetLineScan(20, kAssign);
    return Save(p);
}

// Loads bytes into a fresh program: the result and the stored numbers.
struct Loaded {
    bool ok;
    std::vector<int32_t> numbers;
};

Loaded Load(const std::string& bytes) {
    tcProgram p;
    tMemoryStream s(bytes);
    Loaded r{p.LoadBin(s), {}};
    for (const tProgramLine* l = p.fFirstProgramLine; l; l = l->NextProgramLine) r.numbers.push_back(l->ProgramLineNr);
    return r;
}

void Patch(std::string& bytes, std::size_t pos, std::string_view with) { bytes.replace(pos, with.size(), with); }

using Nrs = std::vector<int32_t>;

}  // namespace

TEST(BinaryFile, OneLineFileByteForByte) {
    tcProgram p;
    p.SetLineScan(10, kPrint1);
    std::string bytes = Save(p);
    ASSERT_EQ(bytes.size(), 63u);
    const std::string head("PKBB\x0A\x00\x32\x00\x00\x00"  // header: size 10, offset 50
                           "\x1A\x00\x00\x0A"              // info: size 26, version 0.10
                           "\x02\x00\x00\x00",             // system: other than OS/2 and Win32
                           18);
    EXPECT_EQ(bytes.substr(0, 18), head);
    for (std::size_t i = 18; i < 32; ++i) EXPECT_TRUE(isdigit(static_cast<unsigned char>(bytes[i]))) << i;
    const std::string tail("\x01\x00\x00\x00"                  // one line
                           "\x0A\x00\x00\x00\x00\x00\x00\x00\x00\x00"  // positions: size 10, 0, 0
                           "\x04\x00\xFF\xFF"                  // end of header
                           "\x0A\x00\x00\x00\x04\x00\x00\x00\x05\x02\x20\x31\xFF",
                           31);
    EXPECT_EQ(bytes.substr(32), tail);
}

TEST(BinaryFile, EmptyProgramIsTheHeaderAlone) {
    tcProgram p;
    std::string bytes = Save(p);
    ASSERT_EQ(bytes.size(), 50u);
    EXPECT_EQ(bytes.substr(32, 4), Le32(0));
    Loaded r = Load(bytes);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.numbers.empty());
}

TEST(BinaryFile, RoundTripKeepsNumbersAndBytesButNoBreakpoints) {
    tcProgram p;
    p.SetLineScan(10, kPrint1);
    p.SetLineScan(20, kAssign);
    p.SetLineScan(70000, std::string(255, '\x01'));
    p.SetBreakPoint(10, true);
    std::string bytes = Save(p);

    tcProgram q;
    tMemoryStream s(bytes);
    ASSERT_TRUE(q.LoadBin(s));
    ASSERT_EQ(q.fCount, 3u);
    for (const tProgramLine* l = p.fFirstProgramLine; l; l = l->NextProgramLine) {
        const tProgramLine* m = q.GetLineFromProgLineNr(l->ProgramLineNr);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->TextScan.view(), l->TextScan.view());
        EXPECT_FALSE(m->BreakPoint);
    }
    EXPECT_EQ(Save(q).substr(32), bytes.substr(32));  // all but date and time
}

// Files written elsewhere differ in the informative fields only.
TEST(BinaryFile, AcceptsOtherSystemsAndAnyDate) {
    for (uint32_t system : {0u, 1u, 7u, 0xFFFFFFFFu}) {
        std::string bytes = TwoLineFile();
        Patch(bytes, 14, Le32(system));
        Patch(bytes, 18, "19991231235959");
        Patch(bytes, 38, Le32(1234) + Le32(0xFFFFFFFF));  // position fields
        EXPECT_EQ(Load(bytes).numbers, (Nrs{10, 20})) << system;
    }
}

// Every fixed value of the header is checked; a refused header stores nothing.
TEST(BinaryFile, RefusesAWrongHeader) {
    struct Case {
        const char* what;
        std::size_t pos;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"magic", 0, "PKBX"},
        {"magic case", 0, "pkbb"},
        {"header size", 4, std::string("\x0B\x00", 2)},
        {"offset", 6, Le32(51)},
        {"info size", 10, std::string("\x1B\x00", 2)},
        {"major version", 12, std::string("\x01", 1)},
        {"minor version", 13, std::string("\x0B", 1)},
        {"positions size", 36, std::string("\x0C\x00", 2)},
        {"end size", 46, std::string("\x05\x00", 2)},
        {"end value", 48, std::string("\xFE\xFF", 2)},
    };
    for (const Case& c : cases) {
        std::string bytes = TwoLineFile();
        Patch(bytes, c.pos, c.bytes);
        Loaded r = Load(bytes);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(r.numbers.empty()) << c.what;
    }
}

// Cut anywhere: refused at the record the cut falls into; the lines of the
// complete records before it stay.
TEST(BinaryFile, RefusesATruncatedFileAnywhere) {
    const std::string bytes = TwoLineFile();
    const std::size_t secondRecord = 50 + 8 + kPrint1.size() + 1;
    for (std::size_t len = 0; len < bytes.size(); ++len) {
        Loaded r = Load(bytes.substr(0, len));
        EXPECT_FALSE(r.ok) << len;
        EXPECT_EQ(r.numbers, len < secondRecord ? Nrs{} : Nrs{10}) << len;
    }
}

// Broken line records: the lines before the broken one stay.
TEST(BinaryFile, RefusesBrokenLineRecords) {
    const std::string header = TwoLineFile().substr(0, 50);
    const std::string first = Record(10, kPrint1);
    struct Case {
        const char* what;
        std::string second;
    };
    const std::vector<Case> cases = {
        {"end byte", Record(20, kPrint1, 0xFE)},
        {"negative length", Le32(20) + Le32(0xFFFFFFFF) + kPrint1 + "\xFF"},
        {"length 256", Le32(20) + Le32(256) + std::string(256, 'x') + "\xFF"},
        {"length beyond the end", Le32(20) + Le32(200) + kPrint1 + "\xFF"},
        {"missing", ""},
    };
    for (const Case& c : cases) {
        Loaded r = Load(header + first + c.second);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.numbers, (Nrs{10})) << c.what;
    }
}

// The header's line count decides how many records are read.
TEST(BinaryFile, ReadsAsManyRecordsAsTheHeaderAnnounces) {
    std::string bytes = TwoLineFile();
    Patch(bytes, 32, Le32(1));
    Loaded r = Load(bytes);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.numbers, (Nrs{10}));

    Patch(bytes, 32, Le32(0xFFFFFFFF));  // far more than the file holds
    r = Load(bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.numbers, (Nrs{10, 20}));
}

// Records are stored through SetLineScan: number 0 is ignored, a repeated
// number replaces, an empty text deletes.
TEST(BinaryFile, StoresRecordsAsTypedLines) {
    std::string bytes = TwoLineFile().substr(0, 50);
    Patch(bytes, 32, Le32(4));
    bytes += Record(0, kPrint1) + Record(30, kPrint1) + Record(10, kAssign) + Record(30, "");
    tcProgram p;
    tMemoryStream s(bytes);
    EXPECT_TRUE(p.LoadBin(s));
    ASSERT_EQ(p.fCount, 1u);
    EXPECT_EQ(p.fFirstProgramLine->ProgramLineNr, 10);
    EXPECT_EQ(p.fFirstProgramLine->TextScan.view(), kAssign);
}

// Random bytes, with and without a valid header in front: never a crash,
// never a read beyond the bytes.
TEST(BinaryFile, SurvivesGarbage) {
    std::mt19937 rng(1234);
    const std::string header = TwoLineFile().substr(0, 50);
    for (int round = 0; round < 400; ++round) {
        std::string junk(rng() % 600, '\0');
        for (char& c : junk) c = static_cast<char>(rng());
        std::string bytes = round % 2 ? header + junk : junk;
        if (round % 4 == 1) Patch(bytes, 32, Le32(rng() % 8));
        tcProgram p;
        tMemoryStream s(bytes);
        p.LoadBin(s);
        EXPECT_LE(p.fCount, 8u);
    }
}
