// The two switches that keep a fuzzed interpreter inside its bounds: the
// sandbox (no file, program, browser, log or sleep reaches the system) and
// the line budget that ends every run after a fixed number of lines; and
// the line reader that keeps LOAD's memory to one line, and the key reader
// on overlong escape sequences.
#include "platform/real.h"
#include <gtest/gtest.h>

#include <random>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/func.h"
#include "expression/variable.h"
#include "platform/exec.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/log.h"
#include "platform/sandbox.h"
#include "platform/screen.h"
#include "platform/source_text.h"
#include "platform/system.h"
#include "shell/pelko.h"
#include "statement/statement.h"
#include "test_env.h"

namespace {

namespace fs = std::filesystem;

// A temporary directory that is also the current one while the test runs.
class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string dir = (fs::temp_directory_path() / "pelko-sandbox-XXXXXX").string();
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        fDir = dir;
        fOldDir = fs::current_path();
        fs::current_path(fDir);
        std::ofstream("there.bas") << "10 PRINT 1\n";
    }
    void TearDown() override {
        SetSandbox(false);
        fs::current_path(fOldDir);
        fs::remove_all(fDir);
    }
    fs::path fDir, fOldDir;
};

}  // namespace

// Under the sandbox every file operation fails as if nothing were there, no
// program or browser starts, the log writes nothing and a sleep ends at
// once; without it the same calls work.
TEST_F(SandboxTest, CutsEveryWayOutAndLetsGoAgain) {
    SetSandbox(true);
    std::vector<std::string> lines;
    EXPECT_FALSE(FileExists("there.bas"));
    EXPECT_FALSE(IsDirectory("."));
    EXPECT_FALSE(LoadFromFile("there.bas", lines));
    EXPECT_EQ(tLineReader::Open("there.bas"), nullptr);
    EXPECT_EQ(TFileStream::OpenRead("there.bas"), nullptr);
    EXPECT_EQ(TFileStream::Create("new.pkbb"), nullptr);
    EXPECT_FALSE(SaveToFile("new.bas", {"10 END"}));
    EXPECT_FALSE(CopyFile("there.bas", "copy.bas"));
    EXPECT_FALSE(DeleteFile("there.bas"));
    EXPECT_FALSE(ListDirectory(".", lines));
    EXPECT_NE(StartProgram("/bin/true", "", true), 0);
    EXPECT_NE(OpenUrl("file:///"), 0);
    { tLog log("Pelko"); log.Writeln("not written"); }
    const auto before = std::chrono::steady_clock::now();
    SysSleep(5000);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator("."), {}), std::vector<fs::path>{"./there.bas"});

    SetSandbox(false);
    EXPECT_TRUE(FileExists("there.bas"));
    EXPECT_TRUE(LoadFromFile("there.bas", lines));
    EXPECT_EQ(lines, std::vector<std::string>{"10 PRINT 1"});
    EXPECT_TRUE(CopyFile("there.bas", "copy.bas"));
    EXPECT_TRUE(DeleteFile("copy.bas"));
}

// LOAD reads its file through tLineReader one line at a time. A CR LF
// split between two reads is still one line end, and a line far longer
// than the 255 characters kept is cut without being held.
TEST_F(SandboxTest, LineReaderSplitsAcrossReadsAndCutsLongLines) {
    const std::size_t block = 65536;  // what one read takes
    std::string bytes(block - 1, 'a');
    bytes += "\r\nnext\n" + std::string(3 * block, 'b') + "\nlast";
    std::ofstream("lines.bas", std::ios::binary) << bytes;
    std::unique_ptr<tLineReader> reader = tLineReader::Open("lines.bas");
    ASSERT_NE(reader, nullptr);
    std::vector<std::string> lines;
    for (std::string line; reader->Next(line);) lines.push_back(line);
    EXPECT_FALSE(reader->Failed());
    EXPECT_EQ(lines, (std::vector<std::string>{std::string(255, 'a'), "next", std::string(255, 'b'), "last"}));
}

// The reader and the script loader's splitter against the rule taken a
// character at a time, each line cut to the 255 characters LOAD keeps,
// on generated files: lines of every length up to past the cut, every kind
// of line end (CR, LF, CR LF, character 26), runs of line ends, and files
// around the size of one read so that line ends and CR LF fall on its edge.
TEST_F(SandboxTest, LineReaderMatchesTheCharacterRuleOnGeneratedFiles) {
    // Each line cut to 255 characters, with the length it has in the file
    // up to its last character that is not a blank.
    auto split = [](const std::string& bytes) {
        std::vector<std::string> lines;
        std::string line;
        bool afterCR = false, open = false;
        for (char c : bytes) {
            if (afterCR && c == '\n') {
                afterCR = false;
                continue;
            }
            afterCR = c == '\r';
            if (c == '\r' || c == '\n' || c == 26) {
                lines.push_back(std::move(line));
                line.clear();
                open = false;
                continue;
            }
            line += c;
            open = true;
        }
        if (open) lines.push_back(std::move(line));
        return lines;
    };
    auto reference = [&split](const std::string& bytes) {
        std::vector<std::pair<std::string, std::size_t>> lines;
        for (std::string& line : split(bytes)) {
            const std::size_t length = line.find_last_not_of(' ') + 1;  // 0 for none
            if (line.size() > 255) line.resize(255);
            lines.emplace_back(line, length);
        }
        return lines;
    };
    std::mt19937 rng(1225);
    const char* ends[] = {"\r", "\n", "\r\n", "\x1a", "\n\r", "\r\r\n"};
    for (int round = 0; round < 60; ++round) {
        const std::size_t size = round < 20 ? 65536 + round - 10 : 1 + rng() % 200000;
        std::string bytes;
        while (bytes.size() < size) {
            const std::size_t len = rng() % 4 == 0 ? rng() % 700 : rng() % 40;
            // Letters, or any bytes at all (line ends too, and bytes with
            // the high bit set) where the reader tests eight at a time.
            if (rng() % 3 == 0)
                for (std::size_t i = 0; i < len; ++i) bytes += static_cast<char>(rng() % 256);
            else if (rng() % 4 == 0)
                for (std::size_t i = 0; i < len; ++i) bytes += rng() % 3 ? ' ' : 'x';
            else
                bytes.append(len, static_cast<char>('a' + rng() % 26));
            bytes += ends[rng() % 6];
        }
        bytes.resize(size);
        std::ofstream("gen.bas", std::ios::binary | std::ios::trunc) << bytes;
        std::unique_ptr<tLineReader> reader = tLineReader::Open("gen.bas");
        ASSERT_NE(reader, nullptr);
        std::vector<std::pair<std::string, std::size_t>> lines;
        for (std::string line; reader->Next(line);) lines.emplace_back(line, reader->Length());
        ASSERT_EQ(lines, reference(bytes)) << "round " << round << ", " << size << " bytes";
        ASSERT_EQ(SplitSourceLines(bytes), split(bytes)) << "round " << round;
    }
}

// A terminal may send "ESC [" with up to 16 digits before "~": such a key
// is unknown (and its number must not overflow on the way), and the keys
// after it are read as usual.
TEST(KeyBounds, OverlongEscapeNumbersAreNoKey) {
    auto buffers = std::make_shared<tFakeConsoleBuffers>();
    buffers->input = "\x1b[2650265000~\x1b[9999999999999999~\x1b[3~x";
    tFakeConsoleIO io(buffers);
    tKeyReader reader(io, true);
    EXPECT_EQ(reader.Read().Kind, tKey::tk_None);
    EXPECT_EQ(reader.Read().Kind, tKey::tk_None);
    const tKey del = reader.Read();
    EXPECT_EQ(del.Kind, tKey::tk_Scan);
    EXPECT_EQ(del.Code, scan_Del);
    EXPECT_EQ(reader.Read().Code, 'x');
}

namespace {

// A whole shell on a console that collects its output.
class LineBudgetTest : public ::testing::Test {
protected:
    void SetUp() override { fShell = std::make_unique<tFakeShell>(); }
    void TearDown() override {
        tcPelko::SetLineBudget(UINT64_MAX);
        fShell.reset();
    }
    void Line(std::string_view text) { fShell->app->EvExecLineText(nullptr, text); }
    const std::string& Output() const { return fShell->buffers->output; }
    static tReal Number(std::string_view name) { return gVariableNumber->GetValue(name); }

    std::unique_ptr<tFakeShell> fShell;
};

}  // namespace

// An endless loop runs exactly as many lines as the budget allows and then
// ends as a finished run does; a spent budget ends every later run at once,
// nested runs included, and lines typed at the prompt still execute.
TEST_F(LineBudgetTest, EndsEveryRunWhenSpent) {
    Line("10 I=I+1");
    Line("20 GOTO 10");
    tcPelko::SetLineBudget(100);
    Line("RUN");
    EXPECT_EQ(Number("I"), 50);
    EXPECT_FALSE(gStatement->fProgRun);
    EXPECT_EQ(Output(), "\n* Done *\n\n");

    Line("10 RUN");
    Line("RUN");  // would nest 64 runs deep without the spent budget
    EXPECT_EQ(Output().find("Error"), std::string::npos) << Output();
    Line("PRINT 7");
    EXPECT_NE(Output().find("7\n"), std::string::npos);

    tcPelko::SetLineBudget(UINT64_MAX);
    Line("NEW");
    Line("10 I=I+1");
    Line("20 IF I<5000 THEN GOTO 10");
    Line("RUN");
    EXPECT_EQ(Number("I"), 5000);
}
