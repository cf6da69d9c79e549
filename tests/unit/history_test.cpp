// The prompt's history file: where it lives, reading it back, repeats,
// the cut to the newest entries, private modes, and files it must leave
// alone (a link, a directory, a file it cannot read).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/history.h"

namespace {

namespace fs = std::filesystem;

struct TempDir {
    TempDir() {
        std::string templ = (fs::temp_directory_path() / "pelko-history-XXXXXX").string();
        path = mkdtemp(templ.data());
    }
    ~TempDir() { fs::remove_all(path); }
    std::string path;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

mode_t ModeOf(const std::string& path) {
    struct stat st{};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

TEST(HistoryFile, PathFollowsTheEnvironment) {
    struct Case {
        const char* pelko;  // nullptr: unset
        const char* xdg;
        const char* home;
        const char* want;
    } cases[] = {
        {"/tmp/h", "/s", "/home/u", "/tmp/h"},
        {"", "/s", "/home/u", ""},  // set but empty: no history
        {nullptr, "/s", "/home/u", "/s/pelko/history"},
        {nullptr, "rel", "/home/u", "/home/u/.local/state/pelko/history"},  // a relative one is ignored
        {nullptr, nullptr, "/home/u", "/home/u/.local/state/pelko/history"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        auto put = [](const char* name, const char* v) { v ? setenv(name, v, 1) : unsetenv(name); };
        put("PELKO_HISTORY", c.pelko);
        put("XDG_STATE_HOME", c.xdg);
        put("HOME", c.home);
        EXPECT_EQ(tHistoryFile::DefaultPath(), c.want) << (c.pelko ? c.pelko : "-") << " " << (c.xdg ? c.xdg : "-");
    }
}

TEST(HistoryFile, AppendsPrivatelyAndReadsBack) {
    TempDir dir;
    std::string path = dir.path + "/state/pelko/history";
    {
        tHistoryFile h(path);
        EXPECT_TRUE(h.Load().empty());
        h.Append("PRINT 1");
        h.Append("PRINT 1");  // a repeat once
        h.Append("LIST");
        h.Append("PRINT 1");
    }
    EXPECT_EQ(ReadAll(path), "PRINT 1\nLIST\nPRINT 1\n");
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ModeOf(dir.path + "/state/pelko"), 0700u);
    tHistoryFile again(path);
    EXPECT_EQ(again.Load(), (std::vector<std::string>{"PRINT 1", "LIST", "PRINT 1"}));
    again.Append("PRINT 1");  // repeats the newest line read
    EXPECT_EQ(ReadAll(path), "PRINT 1\nLIST\nPRINT 1\n");
}

TEST(HistoryFile, KeepsTheNewestThousandEntries) {
    TempDir dir;
    std::string path = dir.path + "/history";
    {
        std::ofstream out(path);
        for (int i = 0; i < 1200; ++i) out << "old " << i << "\nold " << i << "\n";  // repeats read once
    }
    tHistoryFile h(path);
    std::vector<std::string> lines = h.Load();
    ASSERT_EQ(lines.size(), tHistoryFile::kMaxEntries);
    EXPECT_EQ(lines.front(), "old 200");
    h.Append("new");
    lines = tHistoryFile(path).Load();
    ASSERT_EQ(lines.size(), tHistoryFile::kMaxEntries);
    EXPECT_EQ(lines.front(), "old 201");
    EXPECT_EQ(lines.back(), "new");
    std::string text = ReadAll(path);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1000);
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);  // no temporary left
}

// A file over the read limit (1 MiB) is read from its end: Up shows the
// newest entries, none cut in the middle, and the next line typed goes to
// a file cut to the newest entries, not to the oldest.
TEST(HistoryFile, AFileOverTheReadLimitKeepsItsNewestEntries) {
    TempDir dir;
    std::string path = dir.path + "/history";
    {
        std::ofstream out(path);
        const std::string pad(60, 'x');
        for (int i = 0; i < 30000; ++i) out << "old " << i << " " << pad << "\n";
        for (int i = 0; i < 1000; ++i) out << "new " << i << "\n";
    }
    ASSERT_GT(fs::file_size(path), 1u << 21);
    tHistoryFile h(path);
    std::vector<std::string> lines = h.Load();
    ASSERT_EQ(lines.size(), tHistoryFile::kMaxEntries);
    EXPECT_EQ(lines.front(), "new 0");
    EXPECT_EQ(lines.back(), "new 999");
    h.Append("typed");
    lines = tHistoryFile(path).Load();
    ASSERT_EQ(lines.size(), tHistoryFile::kMaxEntries);
    EXPECT_EQ(lines.front(), "new 1");
    EXPECT_EQ(lines.back(), "typed");
    EXPECT_LT(fs::file_size(path), 16384u);
}

TEST(HistoryFile, LeavesLinksDirectoriesAndUnreadableFilesAlone) {
    TempDir dir;
    std::string target = dir.path + "/target";
    { std::ofstream(target) << "keep\n"; }
    std::string link = dir.path + "/link";
    fs::create_symlink(target, link);
    tHistoryFile via_link(link);
    EXPECT_TRUE(via_link.Load().empty());
    via_link.Append("PRINT 1");
    EXPECT_EQ(ReadAll(target), "keep\n");

    tHistoryFile directory(dir.path);
    EXPECT_TRUE(directory.Load().empty());
    directory.Append("PRINT 1");  // nothing happens, nothing breaks

    if (geteuid() != 0) {  // root reads anything
        std::string locked = dir.path + "/locked";
        { std::ofstream(locked) << "secret\n"; }
        chmod(locked.c_str(), 0);
        EXPECT_TRUE(tHistoryFile(locked).Load().empty());
    }
}

}  // namespace
