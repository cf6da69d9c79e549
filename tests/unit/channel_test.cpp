// Tests of the command channel below the interpreter: the message framing,
// PipeInCmd on arbitrary messages, the lock that serialises commands, and
// the socket server itself (directory rules, stale and live sockets, peer
// check, timeouts) on a real socket in a temporary directory.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../channel/channel_client.h"
#include "platform/channel.h"
#include "shell/pelko.h"
#include "shell/pipe.h"

namespace fs = std::filesystem;
using channel_client::Exchange;

namespace {

using channel_client::TempDir;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : fName(name) {
        const char* old = std::getenv(name);
        if (old) fOld = old;
        fHadOld = old != nullptr;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (fHadOld)
            setenv(fName, fOld.c_str(), 1);
        else
            unsetenv(fName);
    }

private:
    const char* fName;
    std::string fOld;
    bool fHadOld = false;
};

// A handler that records every message and answers "OKAY", or "CUT" for a
// message cut by the read timeout (recorded with a "CUT:" in front).
struct Recorder {
    std::mutex mutex;
    std::vector<std::string> messages;
    tNamedPipeServer::tHandler handler() {
        return [this](std::string_view m, bool complete) {
            std::lock_guard<std::mutex> lock(mutex);
            messages.emplace_back((complete ? "" : "CUT:") + std::string(m));
            return std::string(complete ? "OKAY" : "CUT");
        };
    }
    std::size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return messages.size();
    }
    std::string at(std::size_t i) {
        std::lock_guard<std::mutex> lock(mutex);
        return messages.at(i);
    }
};

// Short read timeout so the timeout cases run quickly.
constexpr int kTestReadTimeoutMs = 300;

// The uid and gid of user nobody, or false when there is none.
bool NobodyIds(uid_t& uid, gid_t& gid) {
    passwd* pw = getpwnam("nobody");
    if (!pw) return false;
    uid = pw->pw_uid;
    gid = pw->pw_gid;
    return true;
}

// Leaves a socket file at path on which nobody listens, as a killed
// interpreter would.
void LeaveStaleSocket(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
}

}  // namespace

// --- framing ---------------------------------------------------------------

TEST(ChannelFraming, FirstLineStopsAtLineEndOrLimit) {
    const std::string big(300, 'x');
    struct Case {
        std::string in, want;
    } cases[] = {
        {"CMD=PRINT 1\r\n", "CMD=PRINT 1"},
        {"a\nb", "a"},
        {std::string("a\x1a") + "b", "a"},
        {"\rCMD=1", ""},
        {"", ""},
        {std::string("a\0b\n", 4), std::string("a\0b", 3)},
        {big, big.substr(0, 255)},
    };
    for (const auto& c : cases) EXPECT_EQ(FirstLine(c.in), c.want) << c.in;
}

TEST(ChannelFraming, BufferCompletesAtLineEndOrWhenFull) {
    struct Case {
        std::vector<std::string> chunks;
        bool complete;
        std::string kept;
    } cases[] = {
        {{"CMD=", "PRI", "NT 1\n", "ignored"}, true, "CMD=PRINT 1\n"},
        {{"CMD=PRINT 1\r\nCMD=PRINT 2\r\n"}, true, "CMD=PRINT 1\r\nCMD=PRINT 2\r\n"},
        {{"CMD=PRINT 1"}, false, "CMD=PRINT 1"},
        {{std::string(200, 'a'), std::string(100, 'b')}, true, std::string(200, 'a') + std::string(55, 'b')},
        {{std::string(255, 'a'), "more"}, true, std::string(255, 'a')},
        {{std::string(10, '\0'), "\x1a"}, true, std::string(10, '\0') + "\x1a"},
    };
    for (const auto& c : cases) {
        tMessageBuffer buf;
        for (const auto& chunk : c.chunks) buf.Append(chunk);
        EXPECT_EQ(buf.Complete(), c.complete) << c.kept;
        EXPECT_EQ(buf.Bytes(), c.kept);
    }
}

// --- PipeInCmd -----------------------------------------------------------

// A tcPipe whose server cannot start (the runtime directory does not
// exist), so that PipeInCmd is tested on its own.
class PipeInCmdTest : public ::testing::Test {
protected:
    ScopedEnv fEnv{"XDG_RUNTIME_DIR", "/nonexistent/pelko-test"};
    tcPipe fPipe;
    std::vector<std::string> fExecuted;
    void SetUp() override {
        fPipe.fExecLine = [this](void* sender, std::string_view line) {
            EXPECT_EQ(sender, &fPipe);
            fExecuted.emplace_back(line);
        };
    }
};

TEST_F(PipeInCmdTest, RoutesCmdMessagesAndRefusesTheRest) {
    const std::string longText(300, 'x');
    struct Case {
        std::string message, reply;
        bool executed;
        std::string text;
    } cases[] = {
        {"CMD=10 PRINT 1", "OKAY", true, "10 PRINT 1"},
        {"cmd=PRINT 1", "OKAY", true, "PRINT 1"},
        {"cMd=PRINT 1\r\n", "OKAY", true, "PRINT 1"},
        {"CMD=PRINT 1\nCMD=PRINT 2", "OKAY", true, "PRINT 1"},
        {"CMD=A=1", "OKAY", true, "A=1"},
        {"CMD=", "OKAY", true, ""},
        {"CMD=" + longText, "OKAY", true, longText.substr(0, 251)},
        {std::string("CMD=\0\xff\x01junk", 11), "OKAY", true, std::string("\0\xff\x01junk", 7)},
        {"RUN", "NOT OK", false, ""},
        {"CMD =PRINT 1", "NOT OK", false, ""},
        {" CMD=PRINT 1", "NOT OK", false, ""},
        {"CMDX=PRINT 1", "NOT OK", false, ""},
        {"\nCMD=PRINT 1", "NOT OK", false, ""},
        {"", "NOT OK", false, ""},
        {std::string("\xff\0CMD=1", 7), "NOT OK", false, ""},
    };
    for (const auto& c : cases) {
        fExecuted.clear();
        EXPECT_EQ(fPipe.PipeInCmd(c.message), c.reply) << c.message;
        if (c.executed) {
            ASSERT_EQ(fExecuted.size(), 1u) << c.message;
            EXPECT_EQ(fExecuted[0], c.text);
        } else {
            EXPECT_TRUE(fExecuted.empty()) << c.message;
        }
    }
    // A message cut by the read timeout is refused whatever it holds.
    fExecuted.clear();
    for (const char* cut : {"CMD=10", "CMD=PRINT 1\n", ""}) EXPECT_EQ(fPipe.PipeInCmd(cut, false), "NOT OK") << cut;
    EXPECT_TRUE(fExecuted.empty());
    EXPECT_FALSE(fPipe.Listening());
}

// A command waits while another thread holds the interpreter lock, and runs
// with the lock held; a refused message does not wait.
TEST_F(PipeInCmdTest, CommandWaitsForTheInterpreterLock) {
    std::atomic<bool> lockHeldInside{false};
    fPipe.fExecLine = [&](void*, std::string_view) {
        std::thread probe([&] {
            bool got = gInterpreterLock.try_lock();
            if (got) gInterpreterLock.unlock();
            lockHeldInside = !got;
        });
        probe.join();
    };
    std::unique_lock<std::recursive_mutex> busy(gInterpreterLock);
    std::atomic<bool> done{false};
    std::string reply;
    std::thread server([&] {
        reply = fPipe.PipeInCmd("CMD=PRINT 1");
        done = true;
    });
    EXPECT_EQ(fPipe.PipeInCmd("RUN"), "NOT OK");  // the lock is recursive; this thread holds it
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done);
    busy.unlock();
    server.join();
    EXPECT_EQ(reply, "OKAY");
    EXPECT_TRUE(lockHeldInside);
}

// --- the directory ---------------------------------------------------------

TEST(ChannelDirectory, RuntimeDirectoryOrPrivateTmp) {
    {
        ScopedEnv env("XDG_RUNTIME_DIR", "/run/user/1234");
        EXPECT_EQ(ChannelDirectory(), "/run/user/1234");
    }
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        ScopedEnv env("XDG_RUNTIME_DIR", unset);
        EXPECT_EQ(ChannelDirectory(), "/tmp/pelko-" + std::to_string(geteuid()));
    }
}

TEST(ChannelDirectory, OnlyAPrivateDirectoryOfThisUserIsUsed) {
    TempDir tmp;
    const std::string d = tmp.path() + "/d";

    EXPECT_FALSE(PrepareChannelDirectory(d, false));  // missing, not created
    ASSERT_TRUE(PrepareChannelDirectory(d, true));
    struct stat st;
    ASSERT_EQ(lstat(d.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(PrepareChannelDirectory(d, true));  // exists: fine

    struct Case {
        mode_t mode;
        bool ok;
    } modes[] = {{0700, true}, {0755, true}, {0770, false}, {0707, false}, {0777, false}, {01777, false}};
    for (const auto& c : modes) {
        chmod(d.c_str(), c.mode);
        EXPECT_EQ(PrepareChannelDirectory(d, true), c.ok) << std::oct << c.mode;
    }
    chmod(d.c_str(), 0700);

    const std::string link = tmp.path() + "/link";
    ASSERT_EQ(symlink(d.c_str(), link.c_str()), 0);
    EXPECT_FALSE(PrepareChannelDirectory(link, true));

    const std::string file = tmp.path() + "/file";
    std::fclose(std::fopen(file.c_str(), "w"));
    EXPECT_FALSE(PrepareChannelDirectory(file, true));

    uid_t nobody;
    gid_t nogroup;
    if (geteuid() == 0 && NobodyIds(nobody, nogroup)) {
        ASSERT_EQ(chown(d.c_str(), nobody, nogroup), 0);
        EXPECT_FALSE(PrepareChannelDirectory(d, true));
    }
}

// --- the server on a real socket -------------------------------------------

class ChannelServerTest : public ::testing::Test {
protected:
    TempDir fDir;
    Recorder fRec;
    tNamedPipeServer fServer{"Pelko_CMD", fRec.handler(), kTestReadTimeoutMs};
    std::string path() const { return fDir.path() + "/PELKO_CMD"; }
};

TEST_F(ChannelServerTest, ServesOneMessagePerConnectionAndCleansUp) {
    ASSERT_TRUE(fServer.StartIn(fDir.path(), false));
    EXPECT_TRUE(fServer.Listening());
    EXPECT_EQ(fServer.SocketPath(), path());
    struct stat st;
    ASSERT_EQ(lstat(path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(Exchange(path(), "CMD=PRINT 1\r\n"), "OKAY\r\n");
    EXPECT_EQ(Exchange(path(), "CMD=PRINT 2", true), "OKAY\r\n");  // ended by the end of writing
    ASSERT_EQ(fRec.count(), 2u);
    EXPECT_EQ(fRec.at(0), "CMD=PRINT 1\r\n");
    EXPECT_EQ(fRec.at(1), "CMD=PRINT 2");

    fServer.Stop();
    EXPECT_FALSE(fServer.Listening());
    EXPECT_FALSE(fs::exists(path()));
    fServer.Stop();  // again: nothing happens
}

TEST_F(ChannelServerTest, MessageSizeTimeoutsAndVanishingClients) {
    ASSERT_TRUE(fServer.StartIn(fDir.path(), false));

    // Over 255 bytes: the first 255 are the message, the reply still arrives.
    const std::string huge = "CMD=" + std::string(5000, 'y') + "\n";
    EXPECT_EQ(Exchange(path(), huge), "OKAY\r\n");
    ASSERT_EQ(fRec.count(), 1u);
    EXPECT_EQ(fRec.at(0), huge.substr(0, 255));

    // A client that connects and vanishes (an empty message, complete), then
    // one that sends part of a message and stalls: at its timeout the part
    // is handed over as cut, and what it sends after the reply is not read.
    int gone = channel_client::Connect(path());
    ASSERT_GE(gone, 0);
    close(gone);
    EXPECT_EQ(Exchange(path(), "CMD=next\n"), "OKAY\r\n");
    int stalled = channel_client::Connect(path());
    ASSERT_GE(stalled, 0);
    ASSERT_TRUE(channel_client::SendAll(stalled, "CMD=10"));
    EXPECT_EQ(channel_client::ReadToEnd(stalled, 5000), "CUT\r\n");
    channel_client::SendAll(stalled, "00 PRINT 5\n");  // too late: the server has closed
    close(stalled);
    EXPECT_EQ(Exchange(path(), "CMD=after\n"), "OKAY\r\n");
    ASSERT_EQ(fRec.count(), 5u);
    EXPECT_EQ(fRec.at(1), "");  // the one that vanished
    EXPECT_EQ(fRec.at(2), "CMD=next\n");
    EXPECT_EQ(fRec.at(3), "CUT:CMD=10");
    EXPECT_EQ(fRec.at(4), "CMD=after\n");
}

// Clients that connect again without waiting for their replies have their
// messages handed over in the order they connected, each once.
TEST_F(ChannelServerTest, PipelinedConnectionsKeepTheirOrder) {
    ASSERT_TRUE(fServer.StartIn(fDir.path(), false));
    std::vector<int> fds;
    for (int i = 0; i < 20; ++i) {
        int fd = channel_client::Connect(path());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(channel_client::SendAll(fd, "CMD=" + std::to_string(i) + "\n"));
        fds.push_back(fd);
    }
    for (int fd : fds) {
        EXPECT_EQ(channel_client::ReadToEnd(fd), "OKAY\r\n");
        close(fd);
    }
    ASSERT_EQ(fRec.count(), fds.size());
    for (std::size_t i = 0; i < fds.size(); ++i) EXPECT_EQ(fRec.at(i), "CMD=" + std::to_string(i) + "\n");
}

// Idle clients do not hold up a real one: with a read timeout of a minute,
// a client behind a thousand silent or stalled connections is answered
// while they are all still open (read one after the other, it would wait
// for a thousand timeouts). Stop does not wait for them either.
TEST(ChannelServerIdle, RealClientBehindAThousandIdleOnesIsAnswered) {
    // Client and server ends of every connection live in this process; with
    // a low hard limit there are fewer idle clients, which shows the fault
    // all the same.
    channel_client::RaisedFileLimit limit(4096);
    int idle = 1000;
    if (limit.Limit() < 2 * static_cast<rlim_t>(idle) + 100) idle = static_cast<int>(limit.Limit() / 2) - 50;
    ASSERT_GT(idle, 10) << "descriptor limit too small";
    TempDir dir;
    Recorder rec;
    tNamedPipeServer server("Pelko_CMD", rec.handler(), 60000);
    ASSERT_TRUE(server.StartIn(dir.path(), false));
    channel_client::FdSet idlers;
    for (int i = 0; i < idle; ++i) {
        int fd = channel_client::Connect(server.SocketPath());
        ASSERT_GE(fd, 0) << i;
        idlers.Add(fd);
        if (i % 2) {
            ASSERT_TRUE(channel_client::SendAll(fd, "CMD=PRINT"));  // stalled half-way
        }
    }
    EXPECT_EQ(Exchange(server.SocketPath(), "CMD=real\n"), "OKAY\r\n");
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.at(0), "CMD=real\n");
    // A stalled one that finishes in time is served as well.
    ASSERT_TRUE(channel_client::SendAll(idlers.Fds()[1], " 1\n"));
    EXPECT_EQ(channel_client::ReadToEnd(idlers.Fds()[1]), "OKAY\r\n");
    ASSERT_EQ(rec.count(), 2u);
    EXPECT_EQ(rec.at(1), "CMD=PRINT 1\n");
    server.Stop();
    EXPECT_EQ(rec.count(), 2u);  // the others were closed unanswered
}

TEST_F(ChannelServerTest, StopDoesNotWaitForASilentClient) {
    ASSERT_TRUE(fServer.StartIn(fDir.path(), false));
    tNamedPipeServer slow("Slow", fRec.handler(), 60000);
    ASSERT_TRUE(slow.StartIn(fDir.path(), false));
    int fd = channel_client::Connect(slow.SocketPath());
    ASSERT_GE(fd, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it reach the read
    auto start = std::chrono::steady_clock::now();
    slow.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    close(fd);
    EXPECT_EQ(fRec.count(), 0u);
}

TEST_F(ChannelServerTest, StaleSocketIsReplacedLiveOneLeftAlone) {
    LeaveStaleSocket(path());
    ASSERT_TRUE(fs::exists(path()));
    ASSERT_TRUE(fServer.StartIn(fDir.path(), false));
    EXPECT_EQ(Exchange(path(), "CMD=1\n"), "OKAY\r\n");

    {
        Recorder other;
        tNamedPipeServer second("Pelko_CMD", other.handler(), kTestReadTimeoutMs);
        EXPECT_FALSE(second.StartIn(fDir.path(), false));
        EXPECT_FALSE(second.Listening());
    }
    // The second one's end removed nothing: the first still answers, and
    // nothing of the second reached it.
    EXPECT_EQ(Exchange(path(), "CMD=2\n"), "OKAY\r\n");
    ASSERT_EQ(fRec.count(), 2u);
    EXPECT_EQ(fRec.at(1), "CMD=2\n");
}

// An interpreter that owns the name but has not yet begun to listen (it
// holds the name's lock, its socket still refuses) is not taken for a dead
// one: a second server started at that moment leaves its socket alone and
// does not listen. Two started at once thus never both believe they listen.
TEST_F(ChannelServerTest, SocketOfAStartingServerIsNotTakenForAStaleOne) {
    LeaveStaleSocket(path());
    int lock = open((path() + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    struct stat before{}, after{};
    ASSERT_EQ(lstat(path().c_str(), &before), 0);
    EXPECT_FALSE(fServer.StartIn(fDir.path(), false));
    EXPECT_FALSE(fServer.Listening());
    ASSERT_EQ(lstat(path().c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    close(lock);
    EXPECT_TRUE(fServer.StartIn(fDir.path(), false));  // the lock is free: now it was stale
}

TEST_F(ChannelServerTest, SomethingElseAtThePathIsLeftAlone) {
    std::fclose(std::fopen(path().c_str(), "w"));
    EXPECT_FALSE(fServer.StartIn(fDir.path(), false));
    struct stat st;
    ASSERT_EQ(lstat(path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(ChannelServerTest, RefusedDirectoryGivesNoChannel) {
    chmod(fDir.path().c_str(), 0777);
    EXPECT_FALSE(fServer.StartIn(fDir.path(), false));
    EXPECT_FALSE(fs::exists(path()));
    chmod(fDir.path().c_str(), 0700);
}

// A client of another user gets no reply and its message is not read, even
// when the file modes would let it connect.
TEST_F(ChannelServerTest, ClientOfAnotherUserIsRefused) {
    uid_t nobody;
    gid_t nogroup;
    if (geteuid() != 0 || !NobodyIds(nobody, nogroup)) GTEST_SKIP() << "needs root and user nobody";
    ASSERT_TRUE(fServer.StartIn(fDir.path(), false));
    chmod(fDir.path().c_str(), 0755);
    chmod(path().c_str(), 0666);

    EXPECT_EQ(channel_client::SendAsOtherUser(path(), nobody, nogroup, "CMD=PRINT 1\n"), 0);
    EXPECT_EQ(fRec.count(), 0u);
    EXPECT_EQ(Exchange(path(), "CMD=mine\n"), "OKAY\r\n");  // the owner still gets through
}
