// The example programs shipped in examples/ run as transcript tests, which
// carry a copy of each file. These tests keep the copies identical to the
// shipped files and make sure that every example is run by a transcript.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The source tree: this file lives in tests/unit/.
fs::path SourceRoot() { return fs::path(__FILE__).parent_path().parent_path().parent_path(); }

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The "#: file NAME" blocks of a transcript, by name, each line ending in LF.
std::map<std::string, std::string> FileBlocks(const std::string& transcript) {
    std::map<std::string, std::string> blocks;
    std::istringstream in(transcript);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("#: file ", 0) != 0) continue;
        std::string& content = blocks[line.substr(8)];
        while (std::getline(in, line) && line != "#: end") content += line + "\n";
    }
    return blocks;
}

// Every example copied into a transcript, as (transcript, file name, copy).
struct Copy {
    std::string transcript, name, content;
};

std::vector<Copy> ExampleCopies() {
    std::vector<Copy> copies;
    for (const auto& entry : fs::directory_iterator(SourceRoot() / "tests" / "transcripts")) {
        std::string stem = entry.path().stem().string();
        if (stem.rfind("example_", 0) != 0 || entry.path().extension() != ".txt") continue;
        for (auto& [name, content] : FileBlocks(ReadFile(entry.path())))
            if (fs::exists(SourceRoot() / "examples" / name)) copies.push_back({stem, name, content});
    }
    return copies;
}

TEST(Examples, TranscriptCopiesMatchTheShippedFiles) {
    std::vector<Copy> copies = ExampleCopies();
    ASSERT_FALSE(copies.empty());
    for (const Copy& c : copies)
        EXPECT_EQ(c.content, ReadFile(SourceRoot() / "examples" / c.name))
            << c.transcript << " carries a copy of " << c.name << " that differs from examples/" << c.name;
}

TEST(Examples, EveryProgramRunsInATranscript) {
    std::vector<Copy> copies = ExampleCopies();
    for (const auto& entry : fs::directory_iterator(SourceRoot() / "examples")) {
        if (entry.path().extension() != ".bas") continue;
        std::string name = entry.path().filename().string();
        bool used = std::any_of(copies.begin(), copies.end(), [&](const Copy& c) { return c.name == name; });
        EXPECT_TRUE(used) << "no transcript example_*.txt runs examples/" << name;
    }
}

// An example that begins with "#!" is meant to be run directly, so it must
// carry its run bit (the install keeps the source's permissions).
TEST(Examples, ScriptsWithAHashBangLineAreExecutable) {
    for (const auto& entry : fs::directory_iterator(SourceRoot() / "examples")) {
        if (entry.path().extension() != ".bas" || ReadFile(entry.path()).rfind("#!", 0) != 0) continue;
        EXPECT_NE(fs::status(entry.path()).permissions() & fs::perms::owner_exec, fs::perms::none)
            << "examples/" << entry.path().filename().string() << " has a \"#!\" line but no run bit";
    }
}

}  // namespace
