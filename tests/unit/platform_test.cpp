// The runtime services: file names and text files, the system language,
// random numbers, sleeping and Ctrl+C, the trace log's file format, starting
// programs and the browser, the help address, and the signal exit paths.
#include "platform/real.h"
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/exec.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/signals.h"
#include "platform/system.h"

namespace fs = std::filesystem;

namespace {

// A fresh directory that is also the current directory while it lives.
class TempDirTest : public testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "pelko-platform-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        fDir = tmpl;
        fOld = fs::current_path();
        fs::current_path(fDir);
    }
    void TearDown() override {
        fs::current_path(fOld);
        fs::remove_all(fDir);
    }
    void WriteFile(const std::string& name, const std::string& bytes) {
        std::ofstream(fDir / name, std::ios::binary) << bytes;
    }
    std::string ReadFile(const std::string& name) {
        std::ifstream in(fDir / name, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // A shell script that appends its arguments, one per line, to `record`.
    std::string RecordingScript(const std::string& name, const std::string& record) {
        std::string path = (fDir / name).string();
        WriteFile(name, "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\" >> '" + (fDir / record).string() +
                            "'; done\necho \"done\" >> '" + (fDir / record).string() + "'\n");
        chmod(path.c_str(), 0755);
        return path;
    }
    // Waits up to a few seconds for a file to hold `text`.
    bool WaitForContent(const std::string& name, const std::string& text) {
        for (int i = 0; i < 300; ++i) {
            if (ReadFile(name) == text) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    fs::path fDir, fOld;
};

using FilesTest = TempDirTest;

TEST_F(FilesTest, ExpandFileNameIsAbsoluteAndNormalised) {
    std::string cwd = GetCurrentDir();
    struct Case {
        std::string name, want;
    } cases[] = {
        {"a.bas", cwd + "/a.bas"},          {"./x/../b.bas", cwd + "/b.bas"},
        {"/usr//lib/./x/..", "/usr/lib"},   {"/..", "/"},
        {"dir.d/prog", cwd + "/dir.d/prog"}, {"", ""},
    };
    for (const Case& k : cases) EXPECT_EQ(ExpandFileName(k.name), k.want) << k.name;
}

TEST_F(FilesTest, ExtractFileExtLooksAtTheLastComponentOnly) {
    struct Case {
        const char* path;
        const char* ext;
    } cases[] = {{"game.BAS", ".BAS"}, {"a.b.pkbb", ".pkbb"}, {"dir.d/game", ""}, {"game", ""},
                 {"/x/.hidden", ".hidden"}, {"name.", "."}};
    for (const Case& k : cases) EXPECT_EQ(ExtractFileExt(k.path), k.ext) << k.path;
}

TEST_F(FilesTest, ExistenceCopyAndDelete) {
    WriteFile("a.txt", "hello");
    fs::create_directory(fDir / "sub");
    EXPECT_TRUE(FileExists("a.txt"));
    EXPECT_TRUE(FileExists("sub"));  // directories count
    EXPECT_TRUE(IsDirectory("sub"));
    EXPECT_FALSE(FileExists("missing"));
    WriteFile("b.txt", "old content, longer");
    EXPECT_TRUE(CopyFile("a.txt", "b.txt"));  // replaces the target
    EXPECT_EQ(ReadFile("b.txt"), "hello");
    EXPECT_FALSE(CopyFile("a.txt", "a.txt"));  // never empties the source
    EXPECT_EQ(ReadFile("a.txt"), "hello");
    EXPECT_FALSE(CopyFile("missing", "c.txt"));
    EXPECT_FALSE(CopyFile("sub", "c.txt"));
    EXPECT_TRUE(DeleteFile("b.txt"));
    EXPECT_FALSE(DeleteFile("b.txt"));
    std::vector<std::string> names;
    ASSERT_TRUE(ListDirectory(fDir.string(), names));
    EXPECT_EQ(names, std::vector<std::string>{"a.txt"});  // regular files only
}

TEST_F(FilesTest, LoadFromFileSplitsEveryLineEnd) {
    std::string nul("n\0l", 3);
    WriteFile("t.bas", "crlf\r\nlf\ncr\rctrlz\x1a" + nul + "\n\nlast");
    std::vector<std::string> lines;
    ASSERT_TRUE(LoadFromFile("t.bas", lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"crlf", "lf", "cr", "ctrlz", nul, "", "last"}));

    WriteFile("long.bas", std::string(1000, 'a') + "\nnext\r\n");
    ASSERT_TRUE(LoadFromFile("long.bas", lines));
    EXPECT_EQ(lines, (std::vector<std::string>{std::string(255, 'a'), "next"}));

    WriteFile("empty.bas", "");
    ASSERT_TRUE(LoadFromFile("empty.bas", lines));
    EXPECT_TRUE(lines.empty());

    fs::create_directory(fDir / "dir.bas");
    EXPECT_FALSE(LoadFromFile("dir.bas", lines));
    EXPECT_FALSE(LoadFromFile("missing.bas", lines));
    WriteFile("locked.bas", "x");
    chmod((fDir / "locked.bas").c_str(), 0);
    if (geteuid() != 0) {
        EXPECT_FALSE(LoadFromFile("locked.bas", lines));
    }
}

TEST_F(FilesTest, SaveToFileEndsLinesWithCrLf) {
    ASSERT_TRUE(SaveToFile("out.bas", {"10 PRINT 1", "", "20 END"}));
    EXPECT_EQ(ReadFile("out.bas"), "10 PRINT 1\r\n\r\n20 END\r\n");
    EXPECT_FALSE(SaveToFile("no/such/dir/out.bas", {"x"}));
}

TEST_F(FilesTest, FileStreamReadsReadOnlyFilesAndReportsFaults) {
    WriteFile("ro.pkbb", "0123456789");
    chmod((fDir / "ro.pkbb").c_str(), 0444);
    auto in = TFileStream::OpenRead("ro.pkbb");
    ASSERT_NE(in, nullptr);
    char buf[16] = {};
    EXPECT_TRUE(in->Seek(4));
    EXPECT_EQ(in->Read(buf, sizeof buf), 6u);  // a short read at the end
    EXPECT_EQ(std::string(buf, 6), "456789");
    EXPECT_EQ(in->Position(), 10);
    EXPECT_FALSE(in->Failed());
    EXPECT_EQ(TFileStream::OpenRead("missing"), nullptr);
    fs::create_directory(fDir / "d");
    EXPECT_EQ(TFileStream::OpenRead("d"), nullptr);

    auto out = TFileStream::Create("new.pkbb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Write("abc", 3), 3u);
    EXPECT_TRUE(out->Close());
    EXPECT_EQ(ReadFile("new.pkbb"), "abc");

    tMemoryStream mem(std::string("xyz"));
    EXPECT_FALSE(mem.Seek(4));
    EXPECT_TRUE(mem.Seek(3));
    EXPECT_EQ(mem.Read(buf, 1), 0u);
    EXPECT_EQ(mem.Write("!", 1), 1u);
    EXPECT_EQ(mem.Bytes(), "xyz!");
}

// The names in the directory, sorted (hidden ones too: a temporary file
// left behind would show here).
std::vector<std::string> DirNames(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A write replaces its target only when it is complete: a created stream
// dropped without Close (a SAVEBIN that gave up), a copy stopped by Ctrl+C
// and a copy onto itself leave the target as it was and no temporary file.
// A write to a symbolic link replaces the file it names and keeps the link.
TEST_F(FilesTest, WritesReplaceTheTargetOnlyWhenComplete) {
    WriteFile("keep.pkbb", "old");
    WriteFile("big.txt", std::string(1 << 20, 'b'));
    {
        auto out = TFileStream::Create("keep.pkbb");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->Write("new", 3), 3u);
    }
    EXPECT_EQ(ReadFile("keep.pkbb"), "old");
    gInterrupt.store(true);
    EXPECT_FALSE(CopyFile("big.txt", "keep.pkbb"));
    ClearInterrupt();
    EXPECT_EQ(ReadFile("keep.pkbb"), "old");
    EXPECT_EQ(DirNames(fDir), (std::vector<std::string>{"big.txt", "keep.pkbb"}));

    fs::create_directory(fDir / "real");
    WriteFile("real/prog.bas", "old");
    fs::create_symlink("real/prog.bas", fDir / "prog.bas");
    ASSERT_TRUE(SaveToFile("prog.bas", {"10 END"}));
    EXPECT_TRUE(fs::is_symlink(fDir / "prog.bas"));
    EXPECT_EQ(ReadFile("real/prog.bas"), "10 END\r\n");
}

// A move within one file system is a rename (the same file, mode and
// times); onto another name of the same file it is refused, and a FIFO
// is not moved. Across file systems (when /dev/shm is one of its own) the
// copy keeps mode and times and the source is gone.
TEST_F(FilesTest, MoveRenamesOrCopiesKeepingModeAndTimes) {
    WriteFile("a.txt", "a");
    chmod((fDir / "a.txt").c_str(), 0640);
    struct stat before{}, after{};
    ASSERT_EQ(stat((fDir / "a.txt").c_str(), &before), 0);
    EXPECT_EQ(MoveFile("a.txt", "b.txt"), tMoveResult::Moved);
    ASSERT_EQ(stat((fDir / "b.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_FALSE(fs::exists(fDir / "a.txt"));
    fs::create_hard_link(fDir / "b.txt", fDir / "c.txt");
    EXPECT_EQ(MoveFile("b.txt", "c.txt"), tMoveResult::NotCopied);
    EXPECT_TRUE(fs::exists(fDir / "b.txt"));
    ASSERT_EQ(mkfifo((fDir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(MoveFile("fifo", "moved"), tMoveResult::NotCopied);

    struct stat shm{}, here{};
    if (stat("/dev/shm", &shm) != 0 || stat(fDir.c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm to move across";
    const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (fDir / "b.txt").c_str(), old_times, 0), 0);
    const std::string far = "/dev/shm/pelko-move-" + std::to_string(getpid());
    EXPECT_EQ(MoveFile("b.txt", far), tMoveResult::Moved);
    ASSERT_EQ(stat(far.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_mtim.tv_sec, 1000000000);
    EXPECT_FALSE(fs::exists(fDir / "b.txt"));
    std::remove(far.c_str());
}

// Sets the locale variables for one test and puts them back afterwards.
class LocaleEnv {
public:
    LocaleEnv(const char* lc_all, const char* lc_messages, const char* lang) {
        fSaved.reserve(3);
        Set("LC_ALL", lc_all);
        Set("LC_MESSAGES", lc_messages);
        Set("LANG", lang);
    }
    ~LocaleEnv() {
        for (auto& [name, value] : fSaved)
            if (value.has_value()) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
    }

private:
    void Set(const char* name, const char* value) {
        const char* old = getenv(name);
        fSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> fSaved;
};

TEST(SystemTest, LanguageNameComesFromTheLocaleVariables) {
    struct Case {
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        const char* name;
    } cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", "German"}, {nullptr, nullptr, "nl_NL", "Dutch"},
        {nullptr, nullptr, "it", "Italian"},         {nullptr, nullptr, "ru_RU.KOI8-R", "Russian"},
        {nullptr, nullptr, "en_GB.UTF-8", "English"}, {nullptr, nullptr, "fr_FR@euro", "French"},
        {"", "pl_PL", "de_DE", "Polish"},            {"es_ES", "de_DE", "de_DE", "Spanish"},
        {nullptr, nullptr, "C", ""},                 {nullptr, nullptr, "POSIX", ""},
        {nullptr, nullptr, "C.UTF-8", ""},           {nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, "xx_YY", ""},
    };
    for (const Case& k : cases) {
        LocaleEnv env(k.lc_all, k.lc_messages, k.lang);
        EXPECT_EQ(GetSystemLanguageName(), k.name) << (k.lang ? k.lang : "(none)");
    }
}

TEST(SystemTest, LanguageTablesAndTextHelpers) {
    SetCurrentLanguageTable("German");
    EXPECT_TRUE(IsLanguageGerman());
    EXPECT_EQ(GetCurrentLanguage(), "German");
    SetCurrentLanguageTable("French");  // no table of its own
    EXPECT_EQ(GetCurrentLanguage(), "English");
    SetCurrentLanguageTable("CORVID_NLS_DEFAULT");
    EXPECT_FALSE(IsLanguageGerman());
    EXPECT_EQ(GetCurrentLanguage(), "English");

    EXPECT_EQ(UpperCase("abz\xe4"), "ABZ\xe4");
    EXPECT_EQ(LowerCase("ABZ\xc4"), "abz\xc4");
    EXPECT_EQ(Trim("\t\r a b \x01"), "a b");
    std::string before, after;
    Split("-L=a=b", '=', before, after);
    EXPECT_EQ(before, "-L");
    EXPECT_EQ(after, "a=b");
    Split("-H", '=', before, after);
    EXPECT_EQ(before, "-H");
    EXPECT_EQ(after, "");
    EXPECT_EQ(GetProgramDir().back(), '/');
    EXPECT_TRUE(IsDirectory(GetProgramDir()));
    char sep = GetDecimalSeparator();
    EXPECT_TRUE(sep == '.' || sep == ',') << sep;
    EXPECT_EQ(GetOSFamily(), tOS_Other);
}

TEST(SystemTest, RandomNumbersStayInRange) {
    Randomize();
    bool seen_top = false;
    for (int i = 0; i < 2000; ++i) {
        uint32_t r = Random(65536 + 6);  // taken modulo 65536: 6
        EXPECT_LT(r, 6u);
        seen_top = seen_top || r == 5;
        tReal u = RandomUnit();
        EXPECT_GE(u, 0.0L);
        EXPECT_LT(u, 1.0L);
    }
    EXPECT_TRUE(seen_top);
    EXPECT_EQ(Random(65536), 0u);
    EXPECT_EQ(Random(0), 0u);
}

TEST(SystemTest, SysSleepEndsEarlyOnCtrlC) {
    ClearInterrupt();
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(SysSleep(30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));

    std::thread interrupter([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gInterrupt = true;
    });
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SysSleep(5000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    interrupter.join();
    ClearInterrupt();
}

TEST(SystemTest, ExitCode) {
    SetExitCode(-3);
    EXPECT_EQ(GetExitCode(), -3);
    SetExitCode(0);
}

using LogTest = TempDirTest;

TEST_F(LogTest, LinesHaveTheStampAndTheFixedFirstAndLastLine) {
    WriteFile("PELKO.LOG", "from an earlier run\r\n");
    std::string full = (fs::canonical(fDir) / "PELKO.LOG").string();
    {
        tLog log("Pelko");
        EXPECT_EQ(log.FileName(), full);
        log.Writeln("Run");
        log.Writeln("");
    }
    std::string text = ReadFile("PELKO.LOG");
    std::regex line(R"((\d{4}\.\d{1,2}\.\d{1,2} \d{1,2}:\d{1,2}:\d{1,2}\.\d*): (.*)\r)");
    std::istringstream ss(text);
    std::vector<std::string> messages;
    for (std::string l; std::getline(ss, l);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << l;
        EXPECT_LE(m[1].length(), 21);
        EXPECT_TRUE(m[1].str()[m[1].length() - 1] != '.' || m[1].length() == 21) << m[1];
        messages.push_back(m[2]);
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"Log gestartet: " + full, "Run", "", "Log gestoppt: " + full}));
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(LogTest, NameRulesAndAnUnwritableLog) {
    std::string dir = fs::canonical(fDir).string();
    EXPECT_EQ(tLog("trace").FileName(), dir + "/TRACE.LOG");
    EXPECT_EQ(tLog("my.log.txt").FileName(), dir + "/MY.LOG.TXT");
    fs::create_directory(fDir / "X.LOG");  // cannot be opened as a file
    tLog broken("x");
    broken.Writeln("ignored");
    EXPECT_TRUE(IsDirectory(broken.FileName()));
}

// A hard link planted as the log would let it empty and fill a file of
// ours; a FIFO would block the first open or take the lines. Both are
// refused, silently, like any log that cannot be written.
TEST_F(LogTest, NeverWritesThroughAHardLinkOrIntoAFifo) {
    WriteFile("victim.txt", "precious\n");
    fs::create_hard_link(fDir / "victim.txt", fDir / "HARD.LOG");
    tLog("hard").Writeln("x");
    EXPECT_EQ(ReadFile("victim.txt"), "precious\n");

    ASSERT_EQ(mkfifo((fDir / "FIFO.LOG").c_str(), 0600), 0);
    // A reader, so that even a blocking open of the FIFO would return.
    int reader = open((fDir / "FIFO.LOG").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    tLog("fifo").Writeln("x");
    char c = 0;
    EXPECT_LE(read(reader, &c, 1), 0);
    close(reader);
}

using ExecTest = TempDirTest;

TEST_F(ExecTest, StartProgramPassesTheParameterAsOneArgument) {
    std::string script = RecordingScript("rec.sh", "args.txt");
    EXPECT_EQ(StartProgram(script, "two words; $(rm -rf x) *", true), 0);
    EXPECT_EQ(ReadFile("args.txt"), "[two words; $(rm -rf x) *]\ndone\n");
    EXPECT_EQ(StartProgram(script, "", true), 0);  // no argument at all
    EXPECT_EQ(ReadFile("args.txt"), "[two words; $(rm -rf x) *]\ndone\ndone\n");
    EXPECT_NE(StartProgram((fDir / "missing").string(), "", true), 0);
}

TEST_F(ExecTest, StartProgramWithoutWaitingReturnsAtOnceAndReaps) {
    // The script waits (for at most a minute) until the test lets it go: a
    // start that waited for it would return only after it wrote its output.
    const std::string go = (fDir / "go").string();
    WriteFile("slow.sh", "#!/bin/sh\nread line\ni=0\nwhile [ ! -e '" + go + "' ] && [ $i -lt 6000 ]; do sleep 0.01; i=$((i+1)); done\n"
                         "echo \"[$line]$1\" > '" + (fDir / "out.txt").string() + "'\n");
    chmod((fDir / "slow.sh").c_str(), 0755);
    EXPECT_EQ(StartProgram((fDir / "slow.sh").string(), "p", false), 0);
    EXPECT_FALSE(fs::exists(fDir / "out.txt"));  // still waiting: the start did not wait for it
    WriteFile("go", "");
    EXPECT_TRUE(WaitForContent("out.txt", "[]p\n"));  // standard input was /dev/null
    // Reaped: no zombie child remains.
    bool reaped = false;
    for (int i = 0; i < 200 && !reaped; ++i) {
        reaped = waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
        if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(reaped);
}

// A program started from a thread that blocks every signal (as the command
// channel's thread does), while the interpreter ignores some, still starts
// with no signal blocked and none ignored, waited for or not.
TEST_F(ExecTest, StartedProgramsGetAnEmptyMaskAndDefaultHandling) {
    if (std::getenv("PELKO_UNDER_EMULATOR"))
        GTEST_SKIP() << "under an emulator the started program's signal state is the emulator's own";
    struct sigaction ignore{}, oldUsr1{}, oldQuit{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGUSR1, &ignore, &oldUsr1);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    std::thread([&] {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, nullptr);
        EXPECT_EQ(StartProgram(PELKO_SIGNAL_PROBE, (fDir / "waited.txt").string(), true), 0);
        EXPECT_EQ(StartProgram(PELKO_SIGNAL_PROBE, (fDir / "detached.txt").string(), false), 0);
    }).join();
    sigaction(SIGUSR1, &oldUsr1, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    // The C library may leave its own internal signals (between 31 and
    // SIGRTMIN) ignored; no signal a program can use is.
    auto usableIgnored = [](const std::string& status) {
        std::size_t at = status.find("SigIgn:\t");
        if (at == std::string::npos) return std::string("no SigIgn line");
        unsigned long long bits = std::stoull(status.substr(at + 8, 16), nullptr, 16);
        std::string ignored;
        for (int sig = 1; sig <= 64; ++sig)
            if ((bits >> (sig - 1) & 1) && (sig < 32 || sig >= SIGRTMIN)) ignored += std::to_string(sig) + " ";
        return ignored;
    };
    for (const char* name : {"waited.txt", "detached.txt"}) {
        std::string status;
        for (int i = 0; i < 300 && (status = ReadFile(name)).find("SigIgn") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_NE(status.find("SigBlk:\t0000000000000000\n"), std::string::npos) << name << "\n" << status;
        EXPECT_EQ(usableIgnored(status), "") << name << "\n" << status;
    }
}

// $BROWSER is a ":" list; "%s" in an argument takes the address (as part of
// one word, never split), "%%" is a "%", and without "%s" the address is the
// last argument.
TEST(ExecBrowser, BrowserCommandsFromTheList) {
    const std::string url = "http://h/a b;$(x)&c=%s";
    using tCommands = std::vector<std::vector<std::string>>;
    struct {
        const char* browser;
        tCommands commands;
    } cases[] = {
        {"", {{"xdg-open", url}}},
        {" : :", {{"xdg-open", url}}},
        {"firefox", {{"firefox", url}}},
        {"lynx:w3m", {{"lynx", url}, {"w3m", url}}},
        {"  chromium  --new-window  ", {{"chromium", "--new-window", url}}},
        {"open --url=%s --x", {{"open", "--url=" + url, "--x"}}},
        {"b %s %s", {{"b", url, url}}},
        {"b 100%%", {{"b", "100%", url}}},
        {"b 100% %", {{"b", "100%", "%", url}}},
        {"/opt/b\t-x:", {{"/opt/b", "-x", url}}},
        {"%s -x", {{"%s", "-x", url}}},  // the address never names the program
    };
    for (const auto& c : cases) EXPECT_EQ(BrowserCommands(c.browser, url), c.commands) << c.browser;
}

// The commands are tried in order: a missing one and one that fails within
// the wait are passed over, the first that works opens the address; when
// none works OpenUrl fails.
TEST_F(ExecTest, OpenUrlTriesTheBrowserCommandsInOrder) {
    std::string script = RecordingScript("mybrowser", "url.txt");
    WriteFile("failing", "#!/bin/sh\necho \"[failed $1]\" >> '" + (fDir / "url.txt").string() + "'\nexit 3\n");
    chmod((fDir / "failing").c_str(), 0755);
    std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (fDir.string() + ":" + old_path).c_str(), 1);
    setenv("BROWSER", "no-such-browser-here:failing:mybrowser --tab=%s", 1);
    EXPECT_EQ(OpenUrl("file:///x/pelko-help.html#/index.php?a=1&b=2"), 0);
    // Each command was over before the next one started.
    EXPECT_EQ(ReadFile("url.txt"), "[failed file:///x/pelko-help.html#/index.php?a=1&b=2]\n"
                                   "[--tab=file:///x/pelko-help.html#/index.php?a=1&b=2]\ndone\n");
    setenv("BROWSER", "no-such-browser-here:failing", 1);
    EXPECT_NE(OpenUrl("http://example.org"), 0);
    unsetenv("BROWSER");
    setenv("PATH", old_path.c_str(), 1);
}

// A browser that is still running when the wait is over has started.
TEST_F(ExecTest, OpenUrlTakesARunningBrowserAsStarted) {
    WriteFile("slow", "#!/bin/sh\necho \"[$1]\" > '" + (fDir / "url.txt").string() + "'\nexec sleep 5\n");
    chmod((fDir / "slow").c_str(), 0755);
    setenv("BROWSER", ((fDir / "slow").string() + ":" + (fDir / "never").string()).c_str(), 1);
    EXPECT_EQ(OpenUrl("http://example.org"), 0);
    EXPECT_TRUE(WaitForContent("url.txt", "[http://example.org]\n"));
    unsetenv("BROWSER");
}

TEST(ExecHelp, HelpBaseAddressPrefersTheEnvironment) {
    setenv("PELKO_HELP_URL", "http://help.example", 1);
    EXPECT_EQ(GetHelpBaseAddress(), "http://help.example");
    unsetenv("PELKO_HELP_URL");
    std::string base = GetHelpBaseAddress();
    std::string page = GetProgramDir() + "help/pelko-help.html";
    if (FileExists(page))
        EXPECT_EQ(base, "file://" + ExpandFileName(page) + "#");
    else
        EXPECT_FALSE(base.empty());
}

// Runs `body` in a child process and returns how it ended (exit code, or
// 128 + the signal).
int InChild(const std::function<void()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(99);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int gHookFd = -1;
void WriteHookMark() {
    ssize_t ignored = write(gHookFd, "H", 1);
    (void)ignored;
}

TEST(SignalsTest, ExitPathsRunTheHooksAndGiveTheirCodes) {
    // qemu-user ends an emulated process by SIGQUIT itself, with its own core file.
    if (std::getenv("PELKO_UNDER_EMULATOR")) GTEST_SKIP() << "fatal signals are taken by the emulator";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    gHookFd = fds[1];
    auto hooked = [&](int sig, bool twice) {
        return InChild([=] {
            InstallSignalHandlers();
            AddExitHook(WriteHookMark);
            raise(sig);
            if (twice) raise(sig);
            if (sig == SIGINT && InterruptPending() && !twice) _exit(7);  // one Ctrl+C only sets the flag
        });
    };
    EXPECT_EQ(hooked(SIGINT, false), 7);
    EXPECT_EQ(hooked(SIGINT, true), 130);
    EXPECT_EQ(hooked(SIGTERM, false), 128 + SIGTERM);
    EXPECT_EQ(hooked(SIGHUP, false), 128 + SIGHUP);
    // Every other signal that ends the process runs the hooks and still ends
    // it by that signal (no core file: the children's limit is 0).
    rlimit noCore{0, 0}, savedCore{};
    getrlimit(RLIMIT_CORE, &savedCore);
    setrlimit(RLIMIT_CORE, &noCore);
    const int ending[] = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGPROF, SIGRTMIN, SIGRTMAX};
    for (int sig : ending) EXPECT_EQ(hooked(sig, false), 128 + sig) << sig;
    setrlimit(RLIMIT_CORE, &savedCore);
    // One the parent ignored stays ignored.
    int ignored = InChild([] {
        signal(SIGUSR1, SIG_IGN);
        InstallSignalHandlers();
        AddExitHook(WriteHookMark);
        raise(SIGUSR1);
        _exit(7);
    });
    EXPECT_EQ(ignored, 7);
    int fatal = InChild([] {
        InstallSignalHandlers();
        AddExitHook(WriteHookMark);
        raise(SIGSEGV);
    });
    close(fds[1]);
    char marks[32] = {};
    const ssize_t want = 4 + static_cast<ssize_t>(std::size(ending));
    EXPECT_EQ(read(fds[0], marks, sizeof marks), want);  // the hooks ran on each of these exits
    close(fds[0]);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    EXPECT_NE(fatal, 99);  // the sanitizer's own handler reports it
#else
    EXPECT_EQ(fatal, 128 + SIGSEGV);  // dies by the signal, not by our exit
#endif
}

// A script run has no prompt to return to: the first Ctrl+C ends it with
// 130, and a write to an output without a reader kills it by SIGPIPE (not
// an ignored signal and a failed write); the hooks run on both exits.
TEST(SignalsTest, AScriptRunEndsAtTheFirstCtrlCAndAtABrokenPipe) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    gHookFd = fds[1];
    EXPECT_EQ(InChild([] {
                  InstallSignalHandlers();
                  InstallScriptSignalHandlers();
                  AddExitHook(WriteHookMark);
                  raise(SIGINT);
              }),
              130);
    EXPECT_EQ(InChild([] {
                  InstallSignalHandlers();
                  InstallScriptSignalHandlers();
                  AddExitHook(WriteHookMark);
                  int out[2];
                  if (pipe(out) != 0) _exit(98);
                  close(out[0]);
                  ssize_t ignored = write(out[1], "x", 1);
                  (void)ignored;
              }),
              128 + SIGPIPE);
    close(fds[1]);
    char marks[8] = {};
    EXPECT_EQ(read(fds[0], marks, sizeof marks), 2);
    close(fds[0]);
}

}  // namespace

// SystemFileName takes each ".." from the directory the system reaches
// (after a link, its target's parent) and leaves all else as written; a
// ".." it cannot take keeps the rest of the name.
TEST_F(FilesTest, SystemFileNameTakesDotDotAfterTheRealDirectory) {
    fs::create_directories(fDir / "real/sub");
    fs::create_directory_symlink("real/sub", fDir / "lnk");
    const std::string d = fDir.string();
    struct Case {
        std::string name, want;
    } cases[] = {
        {"lnk/../a.bas", d + "/real/a.bas"},   {"lnk/x.bas", d + "/lnk/x.bas"},
        {"./lnk//./x", d + "/lnk/x"},          {d + "/lnk/../../b", d + "/b"},
        {"nodir/../c", d + "/nodir/../c"},     {"/..", "/"},
        {"real/sub/..", d + "/real"},          {"", ""},
    };
    for (const Case& k : cases) EXPECT_EQ(SystemFileName(k.name), k.want) << k.name;
    for (const char* name : {"/", "x/", ".", "..", "a/.", "a/.."}) EXPECT_TRUE(NamesDirectoryItself(name)) << name;
    for (const char* name : {"x", ".x", "..x", "a/b.", "/a"}) EXPECT_FALSE(NamesDirectoryItself(name)) << name;
}

// Links in a sticky directory that all may write (as /tmp): one that
// another user planted is never followed by a write, alone or as a link
// of a chain, nor before a ".."; our own links, links in other directories
// and links of the directory's owner are. Needs root, to give a link
// another owner.
TEST_F(FilesTest, WritesFollowLinksInSharedDirectoriesOnlyAsTheSystemWould) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a link owned by another user (CI runs as root)";
    constexpr uid_t kOther = 65534;  // nobody
    const fs::path shared = fDir / "shared", theirs = fDir / "theirs", plain = fDir / "plain";
    for (const fs::path& d : {shared, theirs, plain}) fs::create_directory(d);
    chmod(shared.c_str(), 01777);
    chmod(theirs.c_str(), 01777);
    ASSERT_EQ(chown(theirs.c_str(), kOther, kOther), 0);
    fs::create_directories(fDir / "elsewhere/sub");
    auto link = [&](const fs::path& at, const fs::path& to, uid_t owner) {
        fs::create_symlink(to, at);
        ASSERT_EQ(lchown(at.c_str(), owner, owner), 0);
    };
    const fs::path priv = fDir / "private.bas";
    link(shared / "report.bas", priv, kOther);
    link(shared / "theirs", priv, kOther);
    link(shared / "chain.bas", shared / "theirs", 0);
    link(shared / "mine.bas", priv, 0);
    link(plain / "other.bas", priv, kOther);
    link(theirs / "owner.bas", priv, kOther);
    link(shared / "dir", fDir / "elsewhere/sub", kOther);
    WriteFile("src.bas", "copied\n");

    for (const char* name : {"report.bas", "chain.bas"}) {
        const std::string target = (shared / name).string();
        WriteFile("private.bas", "secret\n");
        EXPECT_FALSE(SaveToFile(target, {"x"})) << name;
        EXPECT_EQ(TFileStream::Create(target), nullptr) << name;
        EXPECT_FALSE(CopyFile("src.bas", target)) << name;
        EXPECT_EQ(MoveFile("src.bas", target), tMoveResult::NotCopied) << name;
        EXPECT_EQ(ReadFile("private.bas"), "secret\n") << name;
        EXPECT_TRUE(fs::is_symlink(target)) << name;
        EXPECT_TRUE(fs::exists(fDir / "src.bas")) << name;
    }
    EXPECT_FALSE(MayFollowLink((shared / "report.bas").string()));
    EXPECT_TRUE(MayFollowLink((shared / "chain.bas").string()));
    EXPECT_EQ(SystemFileName((shared / "dir/../x").string()), "");
    EXPECT_EQ(SystemFileName((shared / "mine.bas/../x").string()), (shared / "mine.bas/../x").string());

    for (const fs::path& allowed : {shared / "mine.bas", plain / "other.bas", theirs / "owner.bas"}) {
        WriteFile("private.bas", "secret\n");
        EXPECT_TRUE(SaveToFile(allowed.string(), {"new"})) << allowed;
        EXPECT_EQ(ReadFile("private.bas"), "new\r\n") << allowed;
        EXPECT_TRUE(fs::is_symlink(allowed)) << allowed;
    }
}

// SIGTERM or SIGHUP in the middle of a write: the process ends by it, the
// file it would replace stays whole and no temporary file is left beside it.
TEST_F(FilesTest, AnEndingSignalDuringAWriteRemovesTheTemporaryFile) {
    for (int sig : {SIGTERM, SIGHUP}) {
        WriteFile("prog.bas", "old\n");
        int ended = InChild([&] {
            InstallSignalHandlers();
            std::unique_ptr<TFileStream> out = TFileStream::Create("prog.bas");
            if (!out || out->Write("new", 3) != 3) _exit(98);
            raise(sig);
        });
        EXPECT_EQ(ended, 128 + sig);
        EXPECT_EQ(DirNames(fDir), std::vector<std::string>{"prog.bas"}) << strsignal(sig);
        EXPECT_EQ(ReadFile("prog.bas"), "old\n");
    }
    // A temporary file of another writer (the history's cut) handed over.
    WriteFile("history.tmp", "x");
    EXPECT_EQ(InChild([&] {
                  InstallSignalHandlers();
                  if (RemoveOnExit((fDir / "history.tmp").string()) < 0) _exit(98);
                  raise(SIGTERM);
              }),
              128 + SIGTERM);
    EXPECT_FALSE(fs::exists(fDir / "history.tmp"));
}
