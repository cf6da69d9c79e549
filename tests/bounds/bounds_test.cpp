// Resource bounds of the real interpreter: programs and inputs that would
// grow without end (recursion, nested runs, loops re-entered, endless input
// lines, huge program files, a flood of channel commands). Each run must end
// in time, answer a final command, and keep its peak resident memory (the
// child's VmHWM from /proc, read once the final command has been answered)
// under a fixed figure, which every test prints.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "channel_client.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The interpreter's own needs are a few megabytes; anything that grows with
// the input would pass this at once. Sanitizer builds carry shadow memory and
// freed blocks held back for checking, so they get more room.
constexpr long kMaxRssKb = kSanitized ? 256 * 1024 : 64 * 1024;
// Most processor time a single run may use (sanitizer builds run several
// times slower); twice as much under an emulator (CI's run of the 64-bit
// ARM build). Counted in processor time, not on the clock, so that a busy
// machine, which leaves the interpreter a small share of it, does not stop a
// run that would end.
const double kCpuSeconds = std::getenv("PELKO_UNDER_EMULATOR") ? 110 : 55;
// Longest a run may take on the clock: only one that hangs without
// computing gets there.
const int kWallSeconds = std::getenv("PELKO_UNDER_EMULATOR") ? 600 : 300;

// The processor time process pid has used so far, user and system (its
// threads included), from /proc; a negative figure when it cannot be read.
double CpuSecondsOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    // The fields after the command name, which may itself hold blanks:
    // state is field 3, utime and stime are fields 14 and 15.
    std::size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(line.substr(close + 1));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::atoll(field.c_str());
        if (i == 15) stime = std::atoll(field.c_str());
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The interpreter as a child process in its own directory: input through a
// pipe, output collected by a thread, killed when it uses more processor
// time than a run may, or hangs past the clock's bound.
class tChild {
public:
    // fileLimit: the interpreter's limit of open descriptors, addressLimit:
    // of its address space in bytes (0: inherited).
    // errFile: where standard error goes (empty: with standard output).
    tChild(const std::string& dir, const std::vector<std::string>& args, const std::string& runtimeDir = "",
           rlim_t fileLimit = 0, rlim_t addressLimit = 0, const std::string& errFile = "") {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string_view v(*e);
            if (!v.starts_with("XDG_RUNTIME_DIR=") && !v.starts_with("TERM=")) env.emplace_back(v);
        }
        env.push_back("TERM=dumb");
        if (!runtimeDir.empty()) env.push_back("XDG_RUNTIME_DIR=" + runtimeDir);
        std::vector<std::string> argStore{PELKO_BINARY};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv, envp;
        for (auto& a : argStore) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        fStart = std::chrono::steady_clock::now();
        fPid = fork();
        if (fPid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            dup2(in[0], 0);
            dup2(out[1], 1);
            const int err = errFile.empty() ? out[1] : open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err < 0) _exit(127);
            dup2(err, 2);
            rlimit lim{fileLimit, fileLimit};
            if (fileLimit && setrlimit(RLIMIT_NOFILE, &lim) != 0) _exit(126);
            rlimit space{addressLimit, addressLimit};
            if (addressLimit && setrlimit(RLIMIT_AS, &space) != 0) _exit(126);
            execve(PELKO_BINARY, argv.data(), envp.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        fIn = in[1];
        fOutFd = out[0];
        fReader = std::thread([this] { ReadOutput(); });
        fWatchdog = std::thread([this] { Watch(); });
    }
    ~tChild() {
        CloseInput();
        if (fPid > 0 && !fReaped) {
            kill(fPid, SIGKILL);
            Wait();
        }
        StopWatchdog();
        if (fReader.joinable()) fReader.join();
        if (fOutFd >= 0) close(fOutFd);
    }

    // Types bytes; false when the interpreter no longer reads.
    bool Write(std::string_view bytes) {
        while (!bytes.empty() && fIn >= 0) {
            ssize_t n = write(fIn, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return bytes.empty();
    }
    void CloseInput() {
        if (fIn >= 0) close(fIn);
        fIn = -1;
    }

    // Waits until the output holds text (or the interpreter has ended or
    // been killed), then reads the peak resident memory so far: the
    // interpreter is still alive, so the figure is its own.
    // Each look searches only what came since the one before (output may
    // run to tens of megabytes), so that the test leaves the processor to
    // the interpreter.
    bool WaitOutput(const std::string& text) {
        for (std::size_t seen = 0;;) {
            // Read before the search: everything that came before the end
            // is searched once more.
            const bool over = fOutputEnded || fKilled;
            bool started, found;
            {
                std::lock_guard<std::mutex> lock(fMutex);
                started = !fOutput.empty();
                found = fOutput.find(text, seen > text.size() ? seen - text.size() : 0) != std::string::npos;
                seen = fOutput.size();
            }
            // Output means the interpreter runs: before its exec the child is
            // still a copy of this test, with this test's memory.
            if (started) SamplePeakRss();
            if (found) return true;
            if (over) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Waits for the end (the watchdog kills a run past its time).
    void Wait() {
        if (fPid <= 0 || fReaped) return;
        int status = 0;
        rusage usage{};
        while (wait4(fPid, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        fReaped = true;
        fSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - fStart).count();
        auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        fCpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
        fExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        StopWatchdog();
        if (fReader.joinable()) fReader.join();
    }

    std::string Output() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fOutput;
    }
    long MaxRssKb() const { return fMaxRssKb; }
    pid_t Pid() const { return fPid; }
    double Seconds() const { return fSeconds; }
    double CpuSeconds() const { return fCpuSeconds; }
    int ExitCode() const { return fExitCode; }
    bool Killed() const { return fKilled; }

private:
    // VmHWM of the running child, kept when it is the largest seen.
    void SamplePeakRss() {
        std::ifstream status("/proc/" + std::to_string(fPid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0) fMaxRssKb = std::max(fMaxRssKb, std::atol(line.c_str() + 6));
    }
    void ReadOutput() {
        char buf[65536];
        for (;;) {
            ssize_t n = read(fOutFd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                fOutputEnded = true;
                return;
            }
            std::lock_guard<std::mutex> lock(fMutex);
            fOutput.append(buf, static_cast<std::size_t>(n));
        }
    }
    void Watch() {
        auto deadline = fStart + std::chrono::seconds(kWallSeconds);
        while (!fStopWatch) {
            if (std::chrono::steady_clock::now() >= deadline || CpuSecondsOf(fPid) > kCpuSeconds) {
                fKilled = true;
                kill(fPid, SIGKILL);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    void StopWatchdog() {
        fStopWatch = true;
        if (fWatchdog.joinable()) fWatchdog.join();
    }

    pid_t fPid = -1;
    int fIn = -1;
    int fOutFd = -1;
    bool fReaped = false;
    std::atomic<bool> fStopWatch{false};
    std::atomic<bool> fKilled{false};
    std::atomic<bool> fOutputEnded{false};
    std::chrono::steady_clock::time_point fStart;
    std::thread fReader, fWatchdog;
    std::mutex fMutex;
    std::string fOutput;
    long fMaxRssKb = 0;
    double fSeconds = 0;
    double fCpuSeconds = 0;
    int fExitCode = -1;
};

// How often text occurs in hay.
std::size_t Count(const std::string& hay, const std::string& text) {
    std::size_t n = 0;
    for (std::size_t p = hay.find(text); p != std::string::npos; p = hay.find(text, p + text.size())) ++n;
    return n;
}

class Bounds : public ::testing::Test {
protected:
    void SetUp() override {
        std::string dir = (fs::temp_directory_path() / "pelko-bounds-XXXXXX").string();
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        fDir = dir;
    }
    void TearDown() override { fs::remove_all(fDir); }

    // Runs a whole session from the given input, followed by a command
    // whose answer shows that the interpreter still answers, and checks the
    // common bounds: it answered in time, with little memory.
    std::string Session(const std::string& input) {
        tChild child(fDir, {});
        EXPECT_TRUE(child.Write(input + kFinalCommand));
        EXPECT_TRUE(child.WaitOutput(kFinalAnswer)) << "no answer to the final command";
        child.CloseInput();
        child.Wait();
        Report(child);
        return child.Output();
    }

    static constexpr const char* kFinalCommand = "PRINT \"still\";\" here\"\n";
    static constexpr const char* kFinalAnswer = "> PRINT \"still\";\" here\"\nstill here\n";

    // Prints the figures and checks time and memory.
    void Report(const tChild& child) {
        const char* name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::printf("[ bounds ] %s: peak RSS %ld KB, %.2f s (processor %.2f s)\n", name, child.MaxRssKb(),
                    child.Seconds(), child.CpuSeconds());
        EXPECT_FALSE(child.Killed()) << "the interpreter did not end within " << kCpuSeconds
                                     << " s of processor time or " << kWallSeconds << " s in all";
        EXPECT_GT(child.MaxRssKb(), 0) << "no memory figure was read";
        EXPECT_LT(child.MaxRssKb(), kMaxRssKb) << "peak resident memory in KB";
    }

    std::string Path(const std::string& name) const { return (fs::path(fDir) / name).string(); }

    std::string fDir;
};

}  // namespace

// A subroutine that calls itself ends at the GOSUB depth bound, and one
// that RUNs its own program ends at the run nesting bound; the prompt
// answers after both.
TEST_F(Bounds, EndlessGosubAndNestedRunStopAtTheirLimits) {
    const std::string out = Session(
        "10 GOSUB 10\nRUN\nPRINT \"after gosub\"\n"
        "NEW\n10 RUN\nRUN\nPRINT \"after run\"\n"
        "NEW\n10 PRINT \"x\"\n20 RUN\nRUN\nPRINT \"after printing run\"\n");
    EXPECT_EQ(Count(out, "Interpreter error"), 3u) << out.substr(0, 2000);
    EXPECT_NE(out.find("> PRINT \"after gosub\"\nafter gosub\n"), std::string::npos);
    EXPECT_NE(out.find("> PRINT \"after run\"\nafter run\n"), std::string::npos);
    EXPECT_NE(out.find("> PRINT \"after printing run\"\nafter printing run\n"), std::string::npos);
}

// A FOR that is entered again and again without its NEXT does not pile up
// loops: a million entries, and the loop variable still counts.
TEST_F(Bounds, ForReenteredAMillionTimes) {
    const int rounds = 1000000;
    const std::string out = Session("10 I=I+1\n20 FOR J=1 TO 2\n30 IF I<" + std::to_string(rounds) +
                                    " THEN GOTO 10\n40 NEXT\n50 PRINT \"J=\";J\nRUN\nPRINT I\n");
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    EXPECT_NE(out.find("J=3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("> PRINT I\n" + std::to_string(rounds) + "\n"), std::string::npos) << out;
}

// An input line of 64 MB without a line end, then a line of that size
// ended and a command: the console keeps only its field, refuses the long
// lines, and the command is executed.
TEST_F(Bounds, InputLineOfManyMegabytes) {
    tChild child(fDir, {});
    const std::string block(1 << 20, 'A');
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(child.Write(block));
    ASSERT_TRUE(child.Write("\nPRINT \"alive\"\n"));
    EXPECT_TRUE(child.WaitOutput("alive\n"));
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(child.Write(block));  // and one that never ends
    child.CloseInput();
    EXPECT_TRUE(child.WaitOutput("* Goodbye *"));
    child.Wait();
    Report(child);
    const std::string out = child.Output();
    EXPECT_NE(out.find("> " + std::string(255, 'A') + "\n\n* Error:\n  Line too long (67108864 characters, at most 255)\n"),
              std::string::npos);
    EXPECT_NE(out.find("> PRINT \"alive\"\nalive\n"), std::string::npos) << out.substr(0, 2000);
    EXPECT_LT(out.size(), 4096u);  // nothing of the long lines is shown beyond the field
}

// A program file of a million lines: the first 10000 are stored, every
// further one is refused, and the load does not slow down on the way.
// Sanitizer builds, which take several times as long per line, read a
// quarter of a million.
TEST_F(Bounds, ProgramFileOfAMillionLines) {
    const int lines = kSanitized ? 250000 : 1000000;
    {
        std::ofstream f(Path("million.bas"), std::ios::binary);
        std::string chunk;
        for (int i = 1; i <= lines; ++i) {
            chunk += std::to_string(i) + " PRINT " + std::to_string(i) + "\r\n";
            if (chunk.size() > 65536) f << chunk, chunk.clear();
        }
        f << chunk;
    }
    const std::string out = Session("LOAD \"million\"\nLIST 9999-10001\n");
    EXPECT_EQ(Count(out, "Program buffer full"), static_cast<std::size_t>(lines - 10000));
    EXPECT_NE(out.find("> LIST 9999-10001\n9999 print 9999\n10000 print 10000\n> "), std::string::npos);
}

// Program files of 100 MB: one of line ends only, one of binary bytes with
// few line ends (both loaded as text), the same bytes read as a binary
// program (refused at the header), and a binary program whose header
// announces four thousand million lines, followed by 100 MB of records.
// Sanitizer builds read files of a quarter of the size.
TEST_F(Bounds, HundredMegabyteFiles) {
    constexpr std::size_t kSize = (kSanitized ? 25u : 100u) << 20;
    {
        std::ofstream(Path("ends.bas"), std::ios::binary) << std::string(kSize, '\n');
        std::minstd_rand rng(5);
        std::string bytes(kSize, '\0');
        for (std::size_t i = 0; i < kSize; ++i) {
            char c = static_cast<char>(rng() >> 8);
            bytes[i] = (c == '\r' || c == '\n' || c == 26) ? 'x' : c;
        }
        for (std::size_t i = 65536; i < kSize; i += 65536) bytes[i] = '\n';
        std::ofstream(Path("binary.bas"), std::ios::binary) << bytes;
        std::ofstream(Path("binary.pkbb"), std::ios::binary) << bytes;
    }
    {
        // The header of a file SAVEBIN writes, with BBFI_Lines = 0xFFFFFFFF.
        std::string h = "PKBB";
        auto le = [&h](uint64_t v, int n) {
            for (int i = 0; i < n; ++i) h += static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        le(10, 2), le(50, 4), le(26, 2), le(0, 1), le(10, 1), le(2, 4);
        h += "20261222120000";
        le(0xFFFFFFFFu, 4), le(10, 2), le(0, 4), le(0, 4), le(4, 2), le(0xFFFF, 2);
        std::ofstream f(Path("records.pkbb"), std::ios::binary);
        f << h;
        // print "zzz...", a line LIST shows whole.
        const std::string text = "\x05\x02 \"" + std::string(1, static_cast<char>(200)) + std::string(200, 'z') + "\"";
        std::string group;
        for (std::size_t written = 0, nr = 1; written < kSize; written += group.size(), ++nr) {
            group.clear();
            for (uint64_t v : {static_cast<uint64_t>(nr), static_cast<uint64_t>(text.size())})
                for (int i = 0; i < 4; ++i) group += static_cast<char>((v >> (8 * i)) & 0xFF);
            group += text + "\xFF";
            f << group;
        }
    }
    const std::string out = Session(
        "LOAD \"ends.bas\"\nPRINT \"after ends\"\n"
        "LOAD \"binary.bas\"\nPRINT \"after binary\"\n"
        "LOADBIN \"binary.pkbb\"\nPRINT \"after binary header\"\n"
        "LOADBIN \"records.pkbb\"\nLIST 10000\nPRINT \"after records\"\n");
    EXPECT_NE(out.find("> PRINT \"after ends\"\nafter ends\n"), std::string::npos);
    EXPECT_NE(out.find("> PRINT \"after binary\"\nafter binary\n"), std::string::npos);
    EXPECT_NE(out.find("Cannot read from file (" + Path("binary.pkbb") + ")\n\n> PRINT \"after binary header\""),
              std::string::npos);
    EXPECT_NE(out.find("> LIST 10000\n10000 print \"" + std::string(200, 'z') + "\"\n"), std::string::npos);
    EXPECT_NE(out.find("> PRINT \"after records\"\nafter records\n"), std::string::npos);
}

// A reader of the output that goes away (as `pelko < prog | head -2` does)
// ends the session as the end of its input would, even while a program
// prints without end: the run stops, the shell shuts down, exit code 0.
TEST_F(Bounds, ClosedOutputEndsAnEndlessPrintLoop) {
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    const std::string program = "10 PRINT \"x\"\n20 GOTO 10\nRUN\n";
    ASSERT_EQ(write(in[1], program.data(), program.size()), static_cast<ssize_t>(program.size()));
    close(in[1]);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (chdir(fDir.c_str()) != 0 || null < 0) _exit(127);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(null, 2);
        char* argv[] = {const_cast<char*>(PELKO_BINARY), nullptr};
        execv(PELKO_BINARY, argv);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    close(in[0]);
    close(out[1]);
    // Read until the program prints, then go away like head.
    std::string seen;
    char buf[4096];
    while (seen.find("x\nx\n") == std::string::npos) {
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    bool ended = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWallSeconds);
    while (!(ended = waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended) << "the interpreter went on printing into a closed pipe";
    EXPECT_NE(seen.find("x\nx\n"), std::string::npos) << seen;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

namespace {

// The interpreter with the command channel in its own runtime directory.
class ChannelBounds : public Bounds {
protected:
    void SetUp() override {
        Bounds::SetUp();
        fRuntime = Path("run");
        ASSERT_EQ(mkdir(fRuntime.c_str(), 0700), 0);
        fSocket = fRuntime + "/PELKO_CMD";
    }
    bool WaitForSocket() {
        return channel_client::WaitFor(
            [&] {
                struct stat st;
                return lstat(fSocket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
            },
            20000);
    }
    std::string fRuntime, fSocket;
};

}  // namespace

// 10000 commands in a row, then 8 clients sending at once: every command is
// answered OKAY and executed exactly once.
TEST_F(ChannelBounds, TenThousandCommandsAndEightClientsAtOnce) {
    tChild child(fDir, {"-P"}, fRuntime);
    ASSERT_TRUE(WaitForSocket());
    int okay = 0;
    for (int i = 0; i < 10000; ++i) {
        auto reply = channel_client::Exchange(fSocket, "CMD=A=A+1\r\n");
        if (reply == "OKAY\r\n")
            ++okay;
        else
            ADD_FAILURE() << "command " << i << ": " << (reply ? "reply \"" + *reply + "\"" : "no connection or no reply")
                          << " (errno " << errno << ")";
    }
    EXPECT_EQ(okay, 10000);

    constexpr int kClients = 8, kEach = 500;
    std::atomic<int> okayAtOnce{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            for (int i = 0; i < kEach; ++i) {
                // Each client also stores lines of its own.
                const std::string line = i % 2 ? "B=B+1" : std::to_string(1 + c * kEach + i) + " REM";
                if (channel_client::Exchange(fSocket, "CMD=" + line + "\n") == "OKAY\r\n") ++okayAtOnce;
            }
        });
    for (auto& t : clients) t.join();
    EXPECT_EQ(okayAtOnce.load(), kClients * kEach);

    ASSERT_TRUE(child.Write("PRINT A;\" \";B\nINFO\n"));
    EXPECT_TRUE(child.WaitOutput("    Last Error"));
    child.CloseInput();
    child.Wait();
    Report(child);
    const std::string out = child.Output();
    EXPECT_NE(out.find("\n10000 " + std::to_string(kClients * kEach / 2) + "\n"), std::string::npos)
        << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
    EXPECT_NE(out.find("    Lines         : " + std::to_string(kClients * kEach / 2) + " "), std::string::npos);
}

namespace {

// What a run with some standard descriptors closed gave: whether it ended by
// itself, its exit code and what reached the descriptors still open.
struct tClosedRun {
    bool ended = false;
    int status = -1;
    std::string out;  // standard output and error together, when open
};

// Runs the interpreter in dir with standard input closed (closeIn), standard
// output closed (closeOut), standard error on the collecting pipe unless
// closeErr. A run that does not end in time is killed.
tClosedRun RunWithClosed(const std::string& dir, const std::vector<std::string>& args, bool closeIn, bool closeOut,
                         bool closeErr = false) {
    tClosedRun run;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return run;
    std::vector<std::string> argStore{PELKO_BINARY};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        if (!closeOut) dup2(out[1], 1);
        if (!closeErr) dup2(out[1], 2);
        if (closeIn) close(0);
        if (closeOut) close(1);
        if (closeErr) close(2);
        execv(PELKO_BINARY, argv.data());
        _exit(127);
    }
    close(out[1]);
    std::thread reader([&] {
        char buf[4096];
        for (ssize_t n; (n = read(out[0], buf, sizeof buf)) != 0;) {
            if (n > 0)
                run.out.append(buf, static_cast<std::size_t>(n));
            else if (errno != EINTR)
                break;
        }
    });
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWallSeconds);
    while (!(run.ended = waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!run.ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    reader.join();
    close(out[0]);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace

// Started without a standard input (`pelko <&-`), the interpreter meets the
// end of its input and shuts down, at the prompt, after a start-up run and
// in a script that reads; without output as well nothing is read back.
TEST_F(Bounds, ClosedStandardDescriptorsAreTheEndOfInput) {
    std::ofstream(Path("p.bas")) << "10 PRINT \"ran\"\r\n";
    std::ofstream(Path("s.bas")) << "10 INPUT A$\r\n20 PRINT \"after input\"\r\n";
    struct Case {
        std::vector<std::string> args;
        bool closeOut;
        const char* expected;  // in the output, when it is open
    };
    const Case cases[] = {
        {{}, false, "> \n\n* Goodbye *"},
        {{"-R=p.bas"}, false, "ran\n"},
        {{"--script", "s.bas"}, false, ""},
        {{}, true, ""},
        {{"-R=p.bas"}, true, ""},
    };
    for (const Case& c : cases) {
        const std::string label = (c.args.empty() ? std::string("(none)") : c.args[0]) + (c.closeOut ? " >&-" : "");
        tClosedRun run = RunWithClosed(fDir, c.args, true, c.closeOut);
        EXPECT_TRUE(run.ended) << label << ": still running with its standard input closed";
        if (!c.args.empty() && c.args[0] == "--script") continue;  // its status is the script's
        EXPECT_EQ(run.status, 0) << label << "\n" << run.out;
        EXPECT_NE(run.out.find(c.expected), std::string::npos) << label << "\n" << run.out;
        if (c.closeOut) {
            EXPECT_EQ(run.out, "") << label;
        }
    }
}

namespace {

// The descriptors a process has open.
std::size_t OpenDescriptors(pid_t pid) {
    std::error_code ec;
    std::size_t n = 0;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end; it.increment(ec))
        ++n;
    return n;
}

}  // namespace

// Under a limit of 16 descriptors, with more idle clients than the channel
// reads at once: SAVE, LOAD and the trace log still find descriptors, and a
// further client is still answered (once the idle ones are cut at their
// time limit).
TEST_F(ChannelBounds, IdleClientsLeaveTheInterpreterItsDescriptors) {
    constexpr rlim_t kLimit = 16;
    tChild child(fDir, {"-P", "-G=ON"}, fRuntime, kLimit);
    ASSERT_TRUE(WaitForSocket());
    channel_client::FdSet idlers;
    for (int i = 0; i < 8; ++i) {
        int fd = channel_client::Connect(fSocket);
        ASSERT_GE(fd, 0) << i;
        idlers.Add(fd);
    }
    // Until the server has taken all the idle clients it will take: the
    // count of its descriptors stays the same for a while, or is full.
    std::size_t last = 0;
    for (int same = 0; same < 25;) {
        std::size_t now = OpenDescriptors(child.Pid());
        same = now == last ? same + 1 : 0;
        last = now;
        if (now >= kLimit) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::printf("[ bounds ] descriptors open with idle clients: %zu of %d\n", last, static_cast<int>(kLimit));
    ASSERT_TRUE(child.Write("10 PRINT \"kept\"\nSAVE \"prog\"\nNEW\nLOAD \"prog\"\nLIST\n"));
    EXPECT_EQ(channel_client::Exchange(fSocket, "CMD=PRINT \"via\";\" channel\"\n"), "OKAY\r\n");
    ASSERT_TRUE(child.Write(kFinalCommand));
    EXPECT_TRUE(child.WaitOutput(kFinalAnswer));
    child.CloseInput();
    child.Wait();
    const std::string out = child.Output();
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    EXPECT_NE(out.find("> LIST\n10 print \"kept\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("via channel\n"), std::string::npos) << out;
    std::ifstream log(Path("PELKO.LOG"));
    std::string logText((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(logText.find("do_Stmt_Load: End"), std::string::npos) << logText.substr(0, 2000);
}

namespace {

// Why the interpreter cannot be run under a limit of its address space here,
// or empty: sanitizer builds reserve terabytes of shadow memory, an emulator
// (qemu, which the CI marks with PELKO_UNDER_EMULATOR=1) cannot start under
// such a limit, and the probe tells of anything else of that kind.
std::string AddressLimitUnusable(const std::string& dir) {
    if (kSanitized) return "sanitizer builds cannot run under an address-space limit";
    const char* emulated = std::getenv("PELKO_UNDER_EMULATOR");
    if (emulated && std::string(emulated) == "1") return "an emulator cannot start under an address-space limit";
    tChild probe(dir, {"--version"}, "", 0, rlim_t{64} << 20);
    probe.Wait();
    if (probe.Output().find("0.") == std::string::npos || probe.ExitCode() != 0)
        return "the interpreter does not start under a 64 MB address-space limit here (an emulator?)";
    return "";
}

}  // namespace

// Memory running out while lines are stored, while SAVE writes a program
// of 10000 lines or while RUN compiles and runs it: each failure is an
// interpreter error, the session goes on and the program stays as it was.
// The limits rise from one where not even every line can be stored to one
// where all of it works, in steps small enough that each stage is met
// whatever the memory the interpreter itself takes on a machine.
TEST_F(Bounds, RunningOutOfMemoryIsAnErrorAndKeepsTheProgram) {
    const std::string why = AddressLimitUnusable(fDir);
    if (!why.empty()) GTEST_SKIP() << why;
    signal(SIGPIPE, SIG_IGN);  // an interpreter that cannot start stops reading its input
    constexpr std::size_t kLines = 10000;
    std::string input;
    for (std::size_t i = 1; i <= kLines; ++i) input += std::to_string(i) + " PRINT \"" + std::string(70, 'x') + "\"\n";
    input += "PRINT \"before\"\nLIST 9999-\nSAVE \"big\"\nPRINT \"after\"\nLIST 9999-\n"
             "RUN\nPRINT \"ran\"\nLIST 9999-\n";
    int failedSaves = 0, wholeSaves = 0, lostLines = 0, started = 0;
    for (rlim_t kb = 6 << 10; kb <= 40 << 10; kb += kb < 20 << 10 ? 512 : 4 << 10) {
        fs::remove(Path("big.bas"));
        tChild child(fDir, {}, "", 0, kb << 10);
        child.Write(input + kFinalCommand);
        child.CloseInput();
        child.Wait();
        const std::string out = child.Output();
        if (out.find("* Ready *") == std::string::npos) continue;  // too small to start at all
        ++started;
        const std::string at = std::to_string(kb) + " KB";
        EXPECT_EQ(child.ExitCode(), 0) << at << "\n" << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
        EXPECT_NE(out.find("* Goodbye *"), std::string::npos) << at;
        // Just above the least it starts with, the few lines stored take
        // what little memory there was and not even PRINT can run: each
        // command is an error, and that is all there is to check.
        if (out.find("> PRINT \"before\"\n\n* Error:\n  Interpreter error\n") != std::string::npos) {
            const std::size_t last = out.rfind("> PRINT \"still\";\" here\"\n");
            ASSERT_NE(last, std::string::npos) << at << ": the session did not go on";
            EXPECT_TRUE(out.find("still here\n", last) != std::string::npos ||
                        out.find("Interpreter error", last) != std::string::npos)
                << at << ": the final command was neither answered nor reported";
            continue;
        }
        EXPECT_NE(out.find(kFinalAnswer), std::string::npos) << at << ": the session did not go on";
        const std::size_t before = out.find("> PRINT \"before\"\n"), save = out.find("> SAVE \"big\"\n"),
                          after = out.find("> PRINT \"after\"\nafter\n");
        ASSERT_TRUE(before != std::string::npos && save != std::string::npos && after != std::string::npos) << at;
        // Each line that could not be stored was reported.
        const std::size_t typedReports = Count(out.substr(0, before), "Interpreter error");
        if (typedReports > 0) ++lostLines;
        const std::string listed = out.substr(before, save - before);
        const std::string listing = listed.substr(listed.find("> LIST"));
        // The listing, the warning of no lines or an error: never nothing.
        EXPECT_GT(listing.size(), std::string("> LIST 9999-\n").size()) << at << ": LIST said nothing";
        if (listing.find("\n10000 print") == std::string::npos) {
            const std::size_t echo = out.rfind("> 10000 PRINT", before);
            EXPECT_LT(out.find("Interpreter error", echo), before) << at << ": line 10000 lost without a report";
        }
        EXPECT_NE(out.find(listing, after), std::string::npos) << at << ": program changed by SAVE";
        const std::size_t ran = out.find("> PRINT \"ran\"\nran\n", after);
        EXPECT_NE(ran, std::string::npos) << at;
        if (ran != std::string::npos) {
            // A run that ran out of memory may leave too little for LIST,
            // which then says so; what it lists is the program as it was.
            const std::size_t relisted = out.find("> LIST 9999-\n", ran);
            const std::string refusal = "> LIST 9999-\n\n* Error:\n  Interpreter error\n";
            const bool refused = relisted != std::string::npos && out.compare(relisted, refusal.size(), refusal) == 0;
            EXPECT_TRUE(refused || out.find(listing, ran) != std::string::npos) << at << ": program changed by RUN";
        }
        // SAVE wrote every stored line, or it reported an error and left no file.
        const std::string saving = out.substr(save, after - save);
        if (saving.find("Interpreter error") != std::string::npos) {
            ++failedSaves;
            EXPECT_FALSE(fs::exists(Path("big.bas"))) << at;
        } else {
            ASSERT_TRUE(fs::exists(Path("big.bas"))) << at << ": SAVE failed without a report";
            std::ifstream saved(Path("big.bas"), std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
            const std::size_t lines = Count(text, "\r\n");
            EXPECT_LE(lines, kLines) << at;
            EXPECT_GE(lines, kLines - std::min(typedReports, kLines)) << at;
            if (typedReports == 0) {
                EXPECT_EQ(lines, kLines) << at;
            }
            if (lines == kLines) ++wholeSaves;
        }
    }
    EXPECT_GT(started, 0) << "the interpreter started under none of the limits";
    EXPECT_GT(lostLines, 0) << "every line was stored under every limit: no limit tested the store";
    EXPECT_GT(failedSaves, 0) << "SAVE never ran out of memory: no limit tested the fault";
    EXPECT_GT(wholeSaves, 0) << "SAVE never wrote the program: no limit was large enough";
}

// A program of 6001 lines, loaded from a script or with -R under limits
// from one where the interpreter barely starts to one where all of it
// works. A load that runs out of memory runs nothing of the file: the
// script ends with status 2 and writes nothing, -R does not start the run
// and the session goes on. Nothing ever aborts, and no run goes on without
// the lines it lost (which would print a smaller count).
TEST_F(Bounds, LoadShortOfMemoryRunsNothing) {
    const std::string why = AddressLimitUnusable(fDir);
    if (!why.empty()) GTEST_SKIP() << why;
    signal(SIGPIPE, SIG_IGN);
    constexpr int kLines = 6000;
    {
        std::ofstream script(Path("count.bas"), std::ios::binary);
        for (int i = 1; i <= kLines; ++i) script << i << " N = N + 1\n";
        script << kLines + 1 << " PRINT N\n";
    }
    const std::string whole = std::to_string(kLines) + "\n";
    int scriptLoadsFailed = 0, scriptsWhole = 0, runsSkipped = 0, runsWhole = 0;
    for (rlim_t kb = 6 << 10; kb <= 16 << 10; kb += 256) {
        const std::string at = std::to_string(kb) + " KB";
        {
            tChild child(fDir, {"--script", "count.bas"}, "", 0, kb << 10, Path("err.txt"));
            child.CloseInput();
            child.Wait();
            std::ifstream errFile(Path("err.txt"));
            const std::string err((std::istreambuf_iterator<char>(errFile)), std::istreambuf_iterator<char>());
            const std::string out = child.Output();
            // Below some limit the system's loader cannot even start the
            // program (it ends with 127 and a message of its own).
            if (child.ExitCode() == 127 && out.empty()) continue;
            switch (child.ExitCode()) {
                case 0:
                    EXPECT_EQ(out, whole) << at;
                    ++scriptsWhole;
                    break;
                case 2:
                    EXPECT_EQ(out, "") << at;
                    EXPECT_TRUE(err.find("Interpreter error") != std::string::npos || err == "pelko: out of memory\n")
                        << at << ": " << err;
                    ++scriptLoadsFailed;
                    break;
                case 1:
                    // The load succeeded and the run itself ran out of
                    // memory: reported in the line it stopped at.
                    EXPECT_EQ(out, "") << at;
                    EXPECT_NE(err.find("Interpreter error\n    "), std::string::npos) << at << ": " << err;
                    break;
                default:
                    ADD_FAILURE() << at << ": status " << child.ExitCode() << "\n" << err;
            }
        }
        {
            tChild child(fDir, {"-R=count.bas"}, "", 0, kb << 10);
            child.Write(kFinalCommand);
            child.CloseInput();
            child.Wait();
            const std::string out = child.Output();
            if (out.find("* Ready *") == std::string::npos) {
                EXPECT_NE(child.ExitCode(), 134) << at;
                continue;  // too small to start
            }
            EXPECT_EQ(child.ExitCode(), 0) << at;
            EXPECT_NE(out.find(kFinalAnswer), std::string::npos) << at << ": the session did not go on\n" << out;
            const std::size_t ready = out.find("* Ready *"), prompt = out.find("> PRINT");
            const std::string run = out.substr(ready, prompt - ready);
            if (run.find("* Done *") == std::string::npos) {
                EXPECT_NE(run.find("Interpreter error"), std::string::npos) << at << ": no run, no report";
                ++runsSkipped;
            } else if (run.find("Interpreter error") == std::string::npos) {
                EXPECT_NE(run.find("\n" + whole), std::string::npos) << at << run;
                ++runsWhole;
            } else {
                // The run itself ran out of memory before its PRINT.
                EXPECT_FALSE(std::regex_search(run, std::regex("\n[0-9]+\n"))) << at << ": a count printed\n" << run;
            }
        }
    }
    EXPECT_GT(scriptLoadsFailed, 0) << "no script load ran out of memory";
    EXPECT_GT(scriptsWhole, 0) << "no limit was large enough for the script";
    EXPECT_GT(runsSkipped, 0) << "no -R load ran out of memory";
    EXPECT_GT(runsWhole, 0) << "no limit was large enough for -R";
}
