// End-to-end tests of the command channel: the real interpreter started with
// "-P" in a temporary directory, driven through its socket by the client in
// channel_client.h while lines are typed into its standard input, and its
// console read back through a pipe.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "channel_client.h"
#include "syscall_hold.h"

extern char** environ;

namespace fs = std::filesystem;
using channel_client::Exchange;
using channel_client::WaitFor;

namespace {

// Longest wait for the interpreter to start, to show a text or to end.
constexpr int kWaitMs = 20000;

using channel_client::TempDir;

// Collects everything one descriptor delivers until its end, on a thread.
class PipeReader {
public:
    explicit PipeReader(int fd) : fFd(fd), fThread([this] { Loop(); }) {}
    ~PipeReader() {
        Join();
        close(fFd);
    }
    // Waits for the end of the stream (the writer has ended).
    void Join() {
        if (fThread.joinable()) fThread.join();
    }
    std::string Text() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fText;
    }
    // True once the writer has ended and everything has been read.
    bool Ended() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fEnded;
    }

private:
    void Loop() {
        char buf[4096];
        for (;;) {
            ssize_t n = read(fFd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            std::lock_guard<std::mutex> lock(fMutex);
            if (n <= 0) {
                fEnded = true;
                return;
            }
            fText.append(buf, static_cast<std::size_t>(n));
        }
    }
    int fFd;
    std::mutex fMutex;
    std::string fText;
    bool fEnded = false;
    std::thread fThread;
};

// The interpreter as a child process: its input is typed through a pipe,
// its console output and its error output are collected.
class Interpreter {
public:
    // inChild runs in the child just before its exec (async-signal-safe calls only).
    Interpreter(const std::string& dir, const std::string& runtimeDir, std::vector<std::string> args = {"-P"},
                const std::function<void()>& inChild = {}) {
        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        std::vector<std::string> env = ChildEnvironment(runtimeDir);
        std::vector<char*> argv{const_cast<char*>(PELKO_BINARY)};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        fPid = fork();
        if (fPid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            signal(SIGPIPE, SIG_DFL);  // as an interpreter started from a shell has it
            if (inChild) inChild();
            execve(PELKO_BINARY, argv.data(), envp.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        fIn = in[1];
        fOut = std::make_unique<PipeReader>(out[0]);
        fErr = std::make_unique<PipeReader>(err[0]);
    }
    ~Interpreter() {
        CloseInput();
        if (fPid > 0 && !fExited) {
            kill(fPid, SIGKILL);
            waitpid(fPid, nullptr, 0);
        }
    }

    bool Started() const { return fPid > 0; }
    pid_t Pid() const { return fPid; }
    // Typing to an interpreter that has ended fails the test, not the
    // whole run of tests (the write gives EPIPE instead of SIGPIPE).
    void Type(const std::string& line) {
        std::string text = line + "\n";
        signal(SIGPIPE, SIG_IGN);
        if (fIn >= 0 && write(fIn, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            ADD_FAILURE() << "the interpreter no longer reads its input";
    }
    void CloseInput() {
        if (fIn >= 0) close(fIn);
        fIn = -1;
    }
    std::string Output() { return fOut ? fOut->Text() : ""; }
    // True once the interpreter's console output has reached its end.
    bool Ended() { return !fOut || fOut->Ended(); }
    std::string Errors() { return fErr ? fErr->Text() : ""; }
    // Waits until text has been shown; false when it was not shown in time
    // or the interpreter ended without showing it.
    bool WaitOutput(const std::string& text) {
        auto shown = [&] { return Output().find(text) != std::string::npos; };
        WaitFor([&] { return Ended() || shown(); }, kWaitMs);
        return shown();
    }
    // The exit code once the process has ended; nullopt when it does not end
    // in time (it is then killed by the destructor).
    std::optional<int> WaitExit(int timeoutMs = kWaitMs) {
        if (fPid <= 0 || fExited) return std::nullopt;
        int status = 0;
        bool ended = WaitFor([&] { return waitpid(fPid, &status, WNOHANG) == fPid; }, timeoutMs);
        if (!ended) return std::nullopt;
        fExited = true;
        fOut->Join();  // the pipes reach their end with the process
        fErr->Join();
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
private:
    static std::vector<std::string> ChildEnvironment(const std::string& runtimeDir) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string_view v(*e);
            if (v.starts_with("XDG_RUNTIME_DIR=") || v.starts_with("TERM=")) continue;
            env.emplace_back(v);
        }
        if (!runtimeDir.empty()) env.push_back("XDG_RUNTIME_DIR=" + runtimeDir);
        env.push_back("TERM=dumb");
        return env;
    }

    pid_t fPid = -1;
    int fIn = -1;
    bool fExited = false;
    std::unique_ptr<PipeReader> fOut, fErr;
};

bool IsSocket(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Where text first appears in hay, or npos.
std::size_t Pos(const std::string& hay, const std::string& text) { return hay.find(text); }

// One session: a working directory, a runtime directory for the socket and
// the interpreter started with "-P".
class ChannelSession : public ::testing::Test {
protected:
    TempDir fWork, fRuntime;
    std::string Socket() const { return fRuntime.path() + "/PELKO_CMD"; }

    // Starts an interpreter and waits until its socket is there.
    std::unique_ptr<Interpreter> Start(std::vector<std::string> args = {"-P"}) {
        auto p = std::make_unique<Interpreter>(fWork.path(), fRuntime.path(), std::move(args));
        EXPECT_TRUE(p->Started());
        EXPECT_TRUE(p->WaitOutput("* Ready *"));
        return p;
    }
    void WaitSocket(Interpreter& p) {
        WaitFor([&] { return p.Ended() || IsSocket(Socket()); }, kWaitMs);
        ASSERT_TRUE(IsSocket(Socket())) << p.Output() << p.Errors();
    }

    // Ends the interpreter with BYE and returns everything it wrote.
    std::string Bye(Interpreter& p) {
        p.Type("BYE");
        auto code = p.WaitExit();
        EXPECT_EQ(code, std::optional<int>(0)) << p.Output() << p.Errors();
        return p.Output();
    }
};

}  // namespace

// The message forms: stored line, executed statement, refused words, the
// empty command, an error that still answers OKAY.
TEST_F(ChannelSession, MessagesAreRoutedAsTypedLines) {
    auto p = Start();
    WaitSocket(*p);
    struct Case {
        std::string message;
        bool endWriting;
        std::string reply;
    } cases[] = {
        {"CMD=10 PRINT \"STORED\"\r\n", false, "OKAY\r\n"},
        {"cmd=PRINT \"PIPED\"", true, "OKAY\r\n"},
        {"RUN\n", false, "NOT OK\r\n"},
        {"CMD =PRINT \"BLANK\"\n", false, "NOT OK\r\n"},
        {"CMD=\n", false, "OKAY\r\n"},
        {"Cmd=PRINT 1+\n", false, "OKAY\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Exchange(Socket(), c.message, c.endWriting), c.reply) << c.message;
    ASSERT_TRUE(p->WaitOutput("PIPED\n"));
    ASSERT_TRUE(p->WaitOutput("* Error:"));
    p->Type("LIST");
    ASSERT_TRUE(p->WaitOutput("10 print \"STORED\"")) << p->Output();
    std::string out = p->Output();
    EXPECT_EQ(Pos(out, "BLANK"), std::string::npos) << out;
    EXPECT_EQ(Pos(out, "* Done *"), std::string::npos) << out;  // RUN was refused
    Bye(*p);
    EXPECT_FALSE(fs::exists(Socket()));  // removed at the end
}

// RENUM and DELETE work through the channel as at the prompt; AUTO and
// EDIT, which fill the prompt's field, report that they work only there.
TEST_F(ChannelSession, EditingCommandsThroughTheChannel) {
    auto p = Start();
    WaitSocket(*p);
    for (const char* message : {"CMD=10 PRINT 1\n", "CMD=20 GOTO 10\n", "CMD=30 PRINT 3\n", "CMD=RENUM 100\n",
                                "CMD=DELETE 120\n", "CMD=AUTO\n", "CMD=EDIT 100\n", "CMD=RENUM = 3\n",
                                "CMD=PRINT RENUM * 2\n"})
        ASSERT_EQ(Exchange(Socket(), message), "OKAY\r\n") << message;
    ASSERT_TRUE(p->WaitOutput("6\n"));
    p->Type("LIST");
    ASSERT_TRUE(p->WaitOutput("110 goto 100\n")) << p->Output();
    const std::string out = Bye(*p);
    EXPECT_NE(Pos(out, "100 print 1\n110 goto 100\n> BYE"), std::string::npos) << out;
    EXPECT_NE(Pos(out, "AUTO works only at the prompt"), std::string::npos) << out;
    EXPECT_NE(Pos(out, "EDIT works only at the prompt"), std::string::npos) << out;
}

// CHECK works through the channel as at the prompt, and under -W a line
// sent through the channel is checked as it is stored.
TEST_F(ChannelSession, CheckThroughTheChannel) {
    auto p = Start({"-P", "-W"});
    WaitSocket(*p);
    for (const char* message : {"CMD=10 PRINT 2^3\n", "CMD=CHECK\n", "CMD=CHECK = 4\n", "CMD=PRINT CHECK\n"})
        ASSERT_EQ(Exchange(Socket(), message), "OKAY\r\n") << message;
    ASSERT_TRUE(p->WaitOutput("\n4\n")) << p->Output();
    const std::string out = Bye(*p);
    EXPECT_NE(Pos(out, "Line 10, column 11: ^ is no operator here"), std::string::npos) << out;  // -W
    EXPECT_NE(Pos(out, "10 print 2^3\n          ^ ^ is no operator here"), std::string::npos) << out;
    EXPECT_NE(Pos(out, "1 finding in 1 line\n"), std::string::npos) << out;
}

// Output of a command that arrives while the prompt waits goes on a row of
// its own, and the prompt is shown again for the line typed next; a command
// without output (a stored line) leaves the prompt as it is.
TEST_F(ChannelSession, PromptIsShownAgainAfterChannelOutput) {
    auto p = Start();
    WaitSocket(*p);
    ASSERT_TRUE(p->WaitOutput("* Ready *\n\n> "));
    ASSERT_EQ(Exchange(Socket(), "CMD=10 PRINT 1\n"), "OKAY\r\n");
    ASSERT_EQ(Exchange(Socket(), "CMD=PRINT 42\n"), "OKAY\r\n");
    ASSERT_TRUE(p->WaitOutput("42\n> "));
    ASSERT_EQ(Exchange(Socket(), "CMD=PRINT 1+\n"), "OKAY\r\n");
    ASSERT_TRUE(p->WaitOutput("* Error:"));
    p->Type("PRINT 7");
    std::string out = Bye(*p);
    std::string expected = "* Ready *\n\n> \n42\n> \n\n* Error:\n  Invalid factor\n\n\n> PRINT 7\n7\n"
                           "> BYE\n\n* Goodbye *\n\n";
    ASSERT_NE(Pos(out, "* Ready *"), std::string::npos) << out;
    EXPECT_EQ(out.substr(Pos(out, "* Ready *")), expected);
}

// 200 commands in a row: each is executed exactly once.
TEST_F(ChannelSession, TwoHundredCommandsEachRunOnce) {
    auto p = Start();
    WaitSocket(*p);
    ASSERT_EQ(Exchange(Socket(), "CMD=N=0\n"), "OKAY\r\n");
    for (int i = 0; i < 200; ++i) ASSERT_EQ(Exchange(Socket(), "CMD=N=N+1\n"), "OKAY\r\n") << i;
    p->Type("PRINT N");
    EXPECT_TRUE(p->WaitOutput("\n200\n")) << p->Output();
    Bye(*p);
}

// Clients that vanish, junk bytes and over-long messages leave the channel
// working; only the first 255 bytes of a message count.
TEST_F(ChannelSession, VanishingClientsJunkAndLongMessages) {
    auto p = Start();
    WaitSocket(*p);
    int gone = channel_client::Connect(Socket());
    ASSERT_GE(gone, 0);
    close(gone);
    EXPECT_EQ(Exchange(Socket(), std::string("\xff\x00\x01\x80junk\x1b[2J", 12), true), "NOT OK\r\n");
    EXPECT_EQ(Exchange(Socket(), std::string("CMD=\x01\xfe\x00\xff\"\x13\x14", 11), true), "OKAY\r\n");
    // 255 bytes end in "1"; the "2" after them is not part of the message.
    std::string cut = "CMD=B=" + std::string(248, ' ') + "1";
    ASSERT_EQ(cut.size(), 255u);
    EXPECT_EQ(Exchange(Socket(), cut + "2" + std::string(1000, '3') + "\n"), "OKAY\r\n");
    p->Type("PRINT B");
    EXPECT_TRUE(p->WaitOutput("PRINT B\n1\n")) << p->Output();
    Bye(*p);
}

// A message cut by the 2-second limit is refused and nothing of it runs:
// "CMD=10" alone would have deleted line 10. What the client sends after
// the reply is not read.
TEST_F(ChannelSession, MessageCutByTheTimeLimitRunsNothing) {
    auto p = Start();
    WaitSocket(*p);
    p->Type("10 PRINT \"KEPT\"");
    int fd = channel_client::Connect(Socket());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(channel_client::SendAll(fd, "CMD=10"));
    EXPECT_EQ(channel_client::ReadToEnd(fd), "NOT OK\r\n");
    channel_client::SendAll(fd, "00 PRINT 5\n");
    close(fd);
    p->Type("LIST");
    EXPECT_TRUE(p->WaitOutput("10 print \"KEPT\"")) << p->Output();
    std::string out = Bye(*p);
    EXPECT_EQ(Pos(out, "1000 print"), std::string::npos) << out;
}

// A real client behind a thousand idle connections (silent, or stalled in
// the middle of a message) is answered and its command runs; the idle ones
// are cut at their limit and run nothing. Read one after the other they
// would have kept it waiting for a thousand limits of 2 s.
TEST_F(ChannelSession, RealClientBehindAThousandIdleOnes) {
    // The idle connections' ends here and in the interpreter (which inherits
    // the limit) each need a descriptor; with a low hard limit there are
    // fewer idle clients, which shows the fault all the same.
    channel_client::RaisedFileLimit limit(4096);
    int idle = 1000;
    if (limit.Limit() < static_cast<rlim_t>(idle) + 100) idle = static_cast<int>(limit.Limit()) - 100;
    ASSERT_GT(idle, 10) << "descriptor limit too small";
    auto p = Start();
    WaitSocket(*p);
    channel_client::FdSet idlers;
    for (int i = 0; i < idle; ++i) {
        int fd = channel_client::Connect(Socket());
        ASSERT_GE(fd, 0) << i;
        idlers.Add(fd);
        if (i % 2) {
            ASSERT_TRUE(channel_client::SendAll(fd, "CMD=PRINT \"IDLE\""));
        }
    }
    ASSERT_EQ(Exchange(Socket(), "CMD=PRINT \"REAL\"\n"), "OKAY\r\n");
    EXPECT_TRUE(p->WaitOutput("REAL\n"));
    for (int fd : idlers.Fds()) ASSERT_EQ(channel_client::ReadToEnd(fd), "NOT OK\r\n");
    std::string out = Bye(*p);
    EXPECT_EQ(Pos(out, "IDLE"), std::string::npos) << out;
}

// A command that arrives during a RUN waits until the run is over.
TEST_F(ChannelSession, CommandDuringRunWaitsForItsEnd) {
    auto p = Start();
    WaitSocket(*p);
    p->Type("10 PRINT \"START\"");
    p->Type("20 PAUSE 1");
    p->Type("30 PRINT \"END\"");
    p->Type("RUN");
    ASSERT_TRUE(p->WaitOutput("START\n"));
    EXPECT_EQ(Exchange(Socket(), "CMD=PRINT \"PIPED\"\n"), "OKAY\r\n");
    // The reply came after the command ran; its output may still be on its
    // way through the console pipe.
    ASSERT_TRUE(p->WaitOutput("PIPED\n"));
    std::string out = p->Output();
    std::size_t end = Pos(out, "END\n"), done = Pos(out, "* Done *"), piped = Pos(out, "PIPED\n");
    ASSERT_NE(piped, std::string::npos) << out;
    ASSERT_NE(done, std::string::npos) << out;
    EXPECT_LT(end, done) << out;
    EXPECT_LT(done, piped) << out;
    Bye(*p);
}

// A command that arrives while the start-up run is still going waits for
// the end of start-up and is then executed, not refused.
TEST_F(ChannelSession, CommandDuringStartupRunWaitsForIt) {
    {
        std::ofstream prog(fWork.path() + "/slow.bas");
        prog << "10 PRINT \"START\"\n20 PAUSE 1\n30 PRINT \"END\"\n";
    }
    auto p = std::make_unique<Interpreter>(fWork.path(), fRuntime.path(), std::vector<std::string>{"-P", "-R=slow.bas"});
    ASSERT_TRUE(p->Started());
    WaitSocket(*p);
    EXPECT_EQ(Exchange(Socket(), "CMD=PRINT \"PIPED\"\n"), "OKAY\r\n");
    ASSERT_TRUE(p->WaitOutput("PIPED\n"));
    std::string out = p->Output();
    EXPECT_LT(Pos(out, "* Done *"), Pos(out, "PIPED\n")) << out;
    Bye(*p);
}

// The socket file appears only once the socket listens: a client that
// connects as soon as it finds the file is never refused (nor does a second
// interpreter starting then take it for stale). The interpreter is held
// inside its listen() while the test looks; the name it listened under
// first is gone once the socket has its own.
TEST_F(ChannelSession, SocketFileAppearsOnlyOnceItListens) {
    if (std::getenv("PELKO_UNDER_EMULATOR")) GTEST_SKIP() << "system call filters act on the emulator";
    syscall_hold::SyscallHold hold(SYS_listen);
    Interpreter p(fWork.path(), fRuntime.path(), {"-P"}, [&] { hold.InChild(); });
    ASSERT_TRUE(p.Started());
    if (!hold.Available(kWaitMs)) GTEST_SKIP() << "no seccomp user notification here";
    ASSERT_TRUE(hold.WaitHeld(kWaitMs)) << p.Output() << p.Errors();
    EXPECT_FALSE(fs::exists(Socket())) << "the socket file is there before the socket listens";
    ASSERT_TRUE(hold.Release());
    WaitSocket(p);
    std::vector<std::string> sockets;
    for (const auto& e : fs::directory_iterator(fRuntime.path()))
        if (e.is_socket()) sockets.push_back(e.path().filename().string());
    EXPECT_EQ(sockets, std::vector<std::string>{"PELKO_CMD"});
    EXPECT_EQ(Exchange(Socket(), "CMD=PRINT \"FIRST\"\n"), "OKAY\r\n");
    EXPECT_TRUE(p.WaitOutput("FIRST\n"));
    Bye(p);
}

// BYE through the channel ends the interpreter after the next typed line.
// It is sent once the prompt is shown: one that comes before the first
// prompt ends the interpreter without one, as a BYE of the start-up run does.
TEST_F(ChannelSession, ByeThroughTheChannel) {
    auto p = Start();
    WaitSocket(*p);
    ASSERT_TRUE(p->WaitOutput("* Ready *\n\n> "));
    ASSERT_EQ(Exchange(Socket(), "CMD=BYE\n"), "OKAY\r\n");
    EXPECT_FALSE(p->WaitExit(300).has_value());  // still waiting for a typed line
    p->Type("PRINT \"LAST\"");
    ASSERT_TRUE(p->WaitOutput("* Goodbye *"));
    std::string out = p->Output();
    EXPECT_LT(Pos(out, "LAST\n"), Pos(out, "* Goodbye *")) << out;
    EXPECT_EQ(p->WaitExit(), std::optional<int>(0));
    EXPECT_FALSE(fs::exists(Socket()));
}

// A socket file left by a killed interpreter is replaced; a second
// interpreter finds the live one, runs without a channel and leaves it alone.
TEST_F(ChannelSession, StaleSocketReplacedSecondInterpreterWithoutChannel) {
    {
        auto dead = Start();
        WaitSocket(*dead);
        kill(dead->Pid(), SIGKILL);
        dead->WaitExit();
    }
    ASSERT_TRUE(IsSocket(Socket()));  // left behind
    auto first = Start();
    ASSERT_EQ(Exchange(Socket(), "CMD=PRINT \"FIRST\"\n"), "OKAY\r\n");
    ASSERT_TRUE(first->WaitOutput("FIRST\n"));

    // The second one tells at start that it has no channel, and INFO agrees.
    auto second = Start();
    second->Type("INFO");
    ASSERT_TRUE(second->WaitOutput("Pipes         : No"));
    EXPECT_NE(Pos(second->Output(), "\n* Warning:\n  Cannot open the command channel (" + Socket() + ")\n\n* Ready *"),
              std::string::npos)
        << second->Output();
    ASSERT_EQ(Exchange(Socket(), "CMD=PRINT \"WHO\"\n"), "OKAY\r\n");
    ASSERT_TRUE(first->WaitOutput("WHO\n"));
    std::string secondOut = Bye(*second);
    EXPECT_EQ(Pos(secondOut, "WHO"), std::string::npos) << secondOut;

    EXPECT_TRUE(IsSocket(Socket()));  // the second one's end removed nothing
    EXPECT_EQ(Exchange(Socket(), "CMD=PRINT \"STILL\"\n"), "OKAY\r\n");
    EXPECT_TRUE(first->WaitOutput("STILL\n"));
    Bye(*first);
    EXPECT_FALSE(fs::exists(Socket()));
}

// Twenty interpreters started at once with "-P": exactly one listens and
// shows pipes in INFO, and it is the one a client reaches; the others each
// warned at start and show none.
TEST_F(ChannelSession, OfTwentyStartedAtOnceOneListens) {
    std::vector<std::unique_ptr<Interpreter>> all;
    for (int i = 0; i < 20; ++i) all.push_back(std::make_unique<Interpreter>(fWork.path(), fRuntime.path()));
    int listening = -1, shown = 0;
    for (int i = 0; i < 20; ++i) {
        all[i]->Type("INFO");
        ASSERT_TRUE(all[i]->WaitOutput("    Pipes         : ")) << i;
        ASSERT_TRUE(all[i]->WaitOutput("Screen:")) << i;
        if (Pos(all[i]->Output(), "Pipes         : Yes") != std::string::npos) {
            ++shown;
            listening = i;
        } else {
            EXPECT_NE(Pos(all[i]->Output(), "Cannot open the command channel"), std::string::npos) << i;
        }
    }
    ASSERT_EQ(shown, 1);
    ASSERT_EQ(Exchange(Socket(), "CMD=PRINT \"WHO\"\n"), "OKAY\r\n");
    EXPECT_TRUE(all[listening]->WaitOutput("WHO\n"));
    for (auto& p : all) Bye(*p);
}

// "-P" where the socket's directory is refused (others may write to it):
// one warning at start, INFO shows no pipes, and the session goes on.
TEST_F(ChannelSession, RefusedDirectoryIsReportedAndShownInInfo) {
    ASSERT_EQ(chmod(fRuntime.path().c_str(), 0777), 0);
    auto p = Start();
    p->Type("INFO");
    ASSERT_TRUE(p->WaitOutput("Pipes         : No"));
    std::string out = Bye(*p);
    const std::string warning = "* Warning:\n  Cannot open the command channel (" + fRuntime.path() + ")\n";
    EXPECT_NE(Pos(out, warning + "\n* Ready *"), std::string::npos) << out;
    EXPECT_EQ(out.find(warning), out.rfind(warning)) << out;
    EXPECT_FALSE(fs::exists(Socket()));
}

// Every signal that ends the interpreter removes the socket file too, a
// crash included; the process still ends by the signal (no core file: the
// child's limit is 0).
TEST_F(ChannelSession, SignalsRemoveTheSocket) {
    rlimit noCore{0, 0}, savedCore{};
    getrlimit(RLIMIT_CORE, &savedCore);
    setrlimit(RLIMIT_CORE, &noCore);
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGRTMIN, SIGSEGV}) {
        auto p = Start();
        WaitSocket(*p);
        kill(p->Pid(), sig);
        auto code = p->WaitExit();
        ASSERT_TRUE(code.has_value()) << sig;
        if (sig != SIGSEGV) {  // a sanitizer build reports a crash its own way
            EXPECT_EQ(code, std::optional<int>(128 + sig));
        }
        EXPECT_FALSE(fs::exists(Socket())) << sig;
    }
    setrlimit(RLIMIT_CORE, &savedCore);
}

// With "-H" the channel is opened and removed again at once.
TEST_F(ChannelSession, HelpOpensAndClosesTheChannel) {
    Interpreter p(fWork.path(), fRuntime.path(), {"-P", "-H"});
    ASSERT_TRUE(p.Started());
    EXPECT_EQ(p.WaitExit(), std::optional<int>(0));
    EXPECT_FALSE(fs::exists(Socket()));
}

// A client of another user gets no reply and its command does not run, even
// when the file modes would let it connect.
TEST_F(ChannelSession, ClientOfAnotherUserIsRefused) {
    passwd* pw = getpwnam("nobody");
    if (geteuid() != 0 || !pw) GTEST_SKIP() << "needs root and user nobody";
    uid_t nobody = pw->pw_uid;
    gid_t nogroup = pw->pw_gid;
    auto p = Start();
    WaitSocket(*p);
    chmod(fRuntime.path().c_str(), 0755);
    chmod(Socket().c_str(), 0666);

    EXPECT_EQ(channel_client::SendAsOtherUser(Socket(), nobody, nogroup, "CMD=PRINT \"INTRUDER\"\n"), 0);

    EXPECT_EQ(Exchange(Socket(), "CMD=PRINT \"OWNER\"\n"), "OKAY\r\n");
    ASSERT_TRUE(p->WaitOutput("OWNER\n"));
    std::string out = Bye(*p);
    EXPECT_EQ(Pos(out, "INTRUDER"), std::string::npos) << out;
}

// Lines replaced and inserted through the channel while the program is
// stopped: the resumed run executes the new text, with the line reading
// path forced and without it.
TEST_F(ChannelSession, LineReplacedWhileStoppedRunsAnew) {
    for (const char* noCompile : {"0", "1"}) {
        setenv("PELKO_NO_COMPILE", noCompile, 1);
        auto p = Start();
        WaitSocket(*p);
        for (const char* line : {"10 I = I + 1", "20 PRINT \"A\";I", "30 STOP", "40 GOTO 10", "RUN"}) p->Type(line);
        ASSERT_TRUE(p->WaitOutput("> RUN\nA1\n")) << p->Output();
        ASSERT_TRUE(p->WaitOutput("* Done *")) << p->Output();
        EXPECT_EQ(Exchange(Socket(), "CMD=20 PRINT \"B\";I\n"), "OKAY\r\n");
        p->Type("CONTINUE");
        EXPECT_TRUE(p->WaitOutput("> CONTINUE\nB2\n")) << noCompile << p->Output();
        EXPECT_EQ(Exchange(Socket(), "CMD=25 PRINT \"C\";I * 10\n"), "OKAY\r\n");
        EXPECT_EQ(Exchange(Socket(), "CMD=40 GOTO 20\n"), "OKAY\r\n");
        p->Type("CONTINUE");
        EXPECT_TRUE(p->WaitOutput("> CONTINUE\nB2\nC20\n")) << noCompile << p->Output();
        Bye(*p);
    }
    unsetenv("PELKO_NO_COMPILE");
}
