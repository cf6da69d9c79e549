// The command channel's socket server: the private directory, the socket
// file (stale ones replaced, live ones left alone), the peer check, the
// one-message framing with each connection's read timeout, and the server
// thread that reads all connections in one poll loop.
#include "platform/channel.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/signals.h"
#include "platform/system.h"

namespace {

// Bytes that end a message.
bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\x1a'; }

// After the reply, at most this many bytes a client wrote beyond its message
// are read and dropped, so that closing does not reset its connection.
constexpr std::size_t kMaxDrainBytes = 64 * 1024;
// Pause after a failed accept (out of descriptors, say), so the loop does
// not spin while the condition lasts.
constexpr int kAcceptRetryMs = 100;

// Signals raised by a fault of the thread itself; these are never blocked.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS};

using sockaddr_path = decltype(sockaddr_un::sun_path);

// The socket file as the exit hook sees it: a fixed buffer and the file's
// identity, so that a signal handler can remove it without allocating and
// without removing a file that another interpreter put there since.
char gExitSocketPath[sizeof(sockaddr_path)] = {};
volatile sig_atomic_t gExitSocketArmed = 0;
dev_t gExitSocketDev = 0;
ino_t gExitSocketIno = 0;

// True when path names the socket file with the given identity.
bool IsSameFile(const char* path, dev_t dev, ino_t ino) {
    struct stat st;
    return lstat(path, &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == dev && st.st_ino == ino;
}

// Exit hook for SIGTERM, SIGHUP and the other abnormal ends: removes the
// socket file. Async-signal-safe: lstat and unlink on static data only.
void RemoveSocketOnExit() {
    if (!gExitSocketArmed) return;
    gExitSocketArmed = 0;
    if (IsSameFile(gExitSocketPath, gExitSocketDev, gExitSocketIno)) unlink(gExitSocketPath);
}

// Hands the socket file to the exit hook (registered once per process). Only
// one server at a time owns it; false when another one does.
bool ArmExitHook(const std::string& path, dev_t dev, ino_t ino) {
    static std::once_flag registered;
    std::call_once(registered, [] { AddExitHook(RemoveSocketOnExit); });
    if (gExitSocketArmed || path.size() >= sizeof(gExitSocketPath)) return false;
    std::memcpy(gExitSocketPath, path.c_str(), path.size() + 1);
    gExitSocketDev = dev;
    gExitSocketIno = ino;
    gExitSocketArmed = 1;
    return true;
}

void DisarmExitHook() { gExitSocketArmed = 0; }

// Fills a socket address for path; false when the name does not fit.
bool MakeAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// True when path is a socket on which nobody answers any more: left behind
// by an interpreter that died.
bool IsStaleSocket(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
    sockaddr_un addr;
    if (!MakeAddress(path, addr)) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool refused = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno == ECONNREFUSED;
    close(fd);
    return refused;
}

// Binds fd to path, replacing a stale socket file; false when the name is
// taken by a live channel or by something that is not a socket.
bool BindSocket(int fd, const std::string& path) {
    sockaddr_un addr;
    if (!MakeAddress(path, addr)) return false;
    auto* sa = reinterpret_cast<sockaddr*>(&addr);
    if (bind(fd, sa, sizeof addr) == 0) return true;
    if (errno != EADDRINUSE || !IsStaleSocket(path)) return false;
    unlink(path.c_str());
    return bind(fd, sa, sizeof addr) == 0;
}

// A name beside path under which the socket is bound until it listens:
// hidden, and unique to this process and this server.
std::string TemporarySocketPath(const std::string& path) {
    static std::atomic<unsigned> serial{0};
    std::size_t slash = path.rfind('/') + 1;  // npos + 1 is 0: no directory part
    return path.substr(0, slash) + "." + path.substr(slash) + "." + std::to_string(getpid()) + "." +
           std::to_string(serial++);
}

// Gives the listening socket bound at temp the name path as well: a stale
// socket there is replaced, a live one or anything else left alone. Where
// the file system has no hard links, the socket is renamed when the name is
// free. temp is removed in any case.
bool PublishSocket(const std::string& temp, const std::string& path) {
    bool named = link(temp.c_str(), path.c_str()) == 0;
    if (!named && errno == EEXIST) {
        if (IsStaleSocket(path)) {
            unlink(path.c_str());
            named = link(temp.c_str(), path.c_str()) == 0;
        }
    } else if (!named) {
        struct stat st;
        named = lstat(path.c_str(), &st) != 0 && errno == ENOENT && rename(temp.c_str(), path.c_str()) == 0;
    }
    unlink(temp.c_str());
    return named;
}

// True when the client runs as the same user as the interpreter.
bool PeerIsSameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
    return cred.uid == geteuid();
}

// Reads and drops what a client still has in flight, without waiting.
void DrainClient(int fd) {
    char buf[4096];
    for (std::size_t total = 0; total < kMaxDrainBytes;) {
        ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) return;
        total += static_cast<std::size_t>(n);
    }
}

// Upper-cases a-z of the socket name.
std::string SocketFileName(std::string_view name) { return UpperCase(name); }

}  // namespace

// Scans for the first line end, never past the buffer size.
std::string_view FirstLine(std::string_view message) {
    std::size_t n = 0;
    while (n < message.size() && n < kMaxMessageLen && !IsLineEnd(message[n])) ++n;
    return message.substr(0, n);
}

// Only the kept bytes are searched for a line end.
bool tMessageBuffer::Append(std::string_view chunk) {
    if (fComplete) return true;
    std::size_t n = chunk.size() < Room() ? chunk.size() : Room();
    std::memcpy(fData + fLen, chunk.data(), n);
    fLen += n;
    for (std::size_t i = 0; i < n && !fComplete; ++i) fComplete = IsLineEnd(chunk[i]);
    if (fLen == kMaxMessageLen) fComplete = true;
    return fComplete;
}

// The runtime directory is the session's own; /tmp needs a private one.
std::string ChannelDirectory() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg) return xdg;
    return "/tmp/pelko-" + std::to_string(geteuid());
}

// lstat, so that a link planted under the name is refused, not followed.
bool PrepareChannelDirectory(const std::string& dir, bool create) {
    if (dir.empty()) return false;
    if (create && mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// One connection being read: its descriptor, the bytes so far and the
// moment its time to send them is up.
struct tChannelClient {
    int fFd = -1;
    tMessageBuffer fMsg;
    bool fEnded = false;   // the client ended its writing: the message is complete
    bool fFailed = false;  // the connection broke: no reply, nothing run
    std::chrono::steady_clock::time_point fDeadline;

    bool Complete() const { return fEnded || fMsg.Complete(); }
};

// The server's descriptors and thread. Everything here is touched by the
// server thread only while it runs, and by Start/Stop only when it does not.
struct tNamedPipeServer::Impl {
    using tClock = std::chrono::steady_clock;

    std::string fName;
    tHandler fHandler;
    int fReadTimeoutMs;
    std::size_t fMaxClients = kMaxClients;
    int fListenFd = -1;
    int fLockFd = -1;  // holds the lock on the socket's name
    int fWakeFd[2] = {-1, -1};  // written once by Stop to end the thread
    // Set by Stop before it writes the wake pipe: no further message is
    // handed over, even one already read.
    std::atomic<bool> fStopping{false};
    dev_t fDev = 0;
    ino_t fIno = 0;
    bool fOwnsExitHook = false;
    std::thread fThread;
    // The connections being read, in the order they were accepted.
    std::vector<tChannelClient> fClients;
    // No accept before this moment (after one failed for want of resources).
    tClock::time_point fAcceptPausedUntil{};

    bool Open(const std::string& path);
    void Close(const std::string& path);
    void StartThread();
    void ServeLoop();
    int PollTimeoutMs(tClock::time_point now) const;
    void AcceptClients(tClock::time_point now);
    void ServeFinished();
    void Answer(tChannelClient& c);
    void CloseClients();
};

namespace {

// Reads what the client has sent so far, without waiting, until its message
// is complete; marks the end of writing and a broken connection.
void ReadAvailable(tChannelClient& c) {
    char buf[kMaxMessageLen];
    while (!c.Complete() && !c.fFailed) {
        ssize_t n = recv(c.fFd, buf, c.fMsg.Room(), MSG_DONTWAIT);
        if (n > 0) {
            c.fMsg.Append({buf, static_cast<std::size_t>(n)});
        } else if (n == 0) {
            c.fEnded = true;
        } else if (errno != EINTR) {
            c.fFailed = errno != EAGAIN && errno != EWOULDBLOCK;
            return;
        }
    }
}

// Descriptors kept free beyond those open when the server starts, for the
// interpreter's own files while the channel holds its most connections: a
// SAVE's temporary file and its directory together with the trace log, or
// a LOAD's file, the log and the history, and one to spare.
constexpr std::size_t kReservedDescriptors = 4;

// The descriptors below `limit` that are open now.
std::size_t OpenDescriptorsBelow(rlim_t limit) {
    std::size_t open = 0;
    for (rlim_t fd = 0; fd < limit; ++fd)
        if (fcntl(static_cast<int>(fd), F_GETFD) != -1) ++open;
    return open;
}

// The connections one process may read at once: kMaxClients, but never so
// many that the descriptors open now, the connections and the reserve pass
// the process's limit; at least one, so that the channel still answers.
std::size_t ClientBound() {
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return kMaxClients;
    // Far above the bound no count is needed (nor a scan of a huge limit).
    constexpr rlim_t kCountBelow = kMaxClients + kReservedDescriptors + 4096;
    if (lim.rlim_cur >= kCountBelow) return kMaxClients;
    const std::size_t taken = OpenDescriptorsBelow(lim.rlim_cur) + kReservedDescriptors;
    const std::size_t limit = static_cast<std::size_t>(lim.rlim_cur);
    if (limit <= taken) return 1;
    return std::min(limit - taken, kMaxClients);
}

}  // namespace

namespace {

// Takes the lock that makes one interpreter the owner of the socket's
// name: a lock file beside it, held while the server is open. Without it
// two interpreters starting at once could each take the other's socket,
// between its bind and its listen, for a stale one and replace it, so that
// both believed they listened. False when another one holds it.
bool TakeNameLock(const std::string& path, int& fd) {
    fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    close(fd);
    fd = -1;
    return false;
}

}  // namespace

// Creates, binds and opens the listening socket and the wake-up pipe. The
// socket is bound and listens under a temporary name first and takes its
// real name only then: whoever finds the file can connect at once. (Bound
// at the real name, it would refuse the clients that come between bind and
// listen, and a second interpreter starting then would take it for stale
// and remove it.) Only when the temporary name does not fit is the socket
// bound at the real name directly.
bool tNamedPipeServer::Impl::Open(const std::string& path) {
    if (!TakeNameLock(path, fLockFd)) return false;
    fListenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fListenFd < 0) {
        Close(path);
        return false;
    }
    sockaddr_un unused;
    const std::string temp = TemporarySocketPath(path);
    const bool viaTemp = MakeAddress(temp, unused);
    const std::string& bound = viaTemp ? temp : path;
    struct stat st;
    if (!BindSocket(fListenFd, bound) || lstat(bound.c_str(), &st) != 0) {
        Close(path);
        return false;
    }
    fDev = st.st_dev;
    fIno = st.st_ino;
    // The directory keeps others out while the file still has bind's mode.
    bool listening = chmod(bound.c_str(), 0600) == 0 && listen(fListenFd, SOMAXCONN) == 0;
    if (viaTemp) {
        if (listening)
            listening = PublishSocket(temp, path);
        else
            unlink(temp.c_str());
    }
    if (!listening || pipe2(fWakeFd, O_CLOEXEC) != 0) {
        Close(path);
        return false;
    }
    fOwnsExitHook = ArmExitHook(path, fDev, fIno);
    fMaxClients = ClientBound();
    return true;
}

// Closes the descriptors and removes the socket file when it is still ours.
void tNamedPipeServer::Impl::Close(const std::string& path) {
    if (fOwnsExitHook) DisarmExitHook();
    fOwnsExitHook = false;
    if (fListenFd >= 0) {
        if (fIno != 0 && IsSameFile(path.c_str(), fDev, fIno)) unlink(path.c_str());
        close(fListenFd);
    }
    for (int& fd : fWakeFd) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    // The lock file stays: removing it could let a waiting interpreter lock
    // a file that is no longer the one at its name.
    if (fLockFd >= 0) close(fLockFd);
    fLockFd = -1;
    fListenFd = -1;
    fIno = 0;
}

// Starts the server thread with the asynchronous signals blocked, so that
// Ctrl+C and the window-size signal keep reaching the main thread's console
// reads. Faults stay deliverable: a crash in a command must still run the
// fatal-signal handler that gives the terminal back.
void tNamedPipeServer::Impl::StartThread() {
    sigset_t all, old;
    sigfillset(&all);
    for (int sig : kFaultSignals) sigdelset(&all, sig);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    fStopping.store(false);
    fThread = std::thread([this] { ServeLoop(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// One poll over the wake pipe, the listening socket and every connection
// being read. Each round reads what has arrived, answers the messages that
// are complete or out of time (one after the other, in the order their
// clients connected), then takes new clients up to the bound. A client that
// sends nothing holds only its own connection, never the others.
void tNamedPipeServer::Impl::ServeLoop() {
    std::vector<pollfd> fds;
    for (;;) {
        auto now = tClock::now();
        bool accepting = fClients.size() < fMaxClients && now >= fAcceptPausedUntil;
        fds.clear();
        fds.push_back({fWakeFd[0], POLLIN, 0});
        fds.push_back({accepting ? fListenFd : -1, POLLIN, 0});
        for (const auto& c : fClients) fds.push_back({c.fFd, POLLIN, 0});
        int r = poll(fds.data(), fds.size(), PollTimeoutMs(now));
        if (r < 0 && errno != EINTR) break;
        if (r > 0 && fds[0].revents) break;
        bool anyComplete = false;
        for (std::size_t i = 0; r > 0 && i < fClients.size(); ++i) {
            if (fds[i + 2].revents) ReadAvailable(fClients[i]);
            anyComplete = anyComplete || fClients[i].Complete();
        }
        // Bytes may have reached an earlier connection while poll looked at
        // the later ones; read them all before answering, so that a client
        // that connects again without waiting has its messages run in order.
        if (anyComplete)
            for (auto& c : fClients) ReadAvailable(c);
        ServeFinished();
        if (fStopping.load()) break;
        if (r > 0 && (fds[1].revents & POLLIN)) AcceptClients(tClock::now());
    }
    CloseClients();
}

// Until the nearest deadline of a connection, or the end of a pause in
// accepting; -1 (no limit) when there is neither.
int tNamedPipeServer::Impl::PollTimeoutMs(tClock::time_point now) const {
    bool any = false;
    tClock::time_point until{};
    auto consider = [&](tClock::time_point t) {
        if (!any || t < until) until = t;
        any = true;
    };
    for (const auto& c : fClients) consider(c.fDeadline);
    if (now < fAcceptPausedUntil) consider(fAcceptPausedUntil);
    if (!any) return -1;
    if (until <= now) return 0;
    // Rounded up, so the round that follows finds the deadline reached.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    return ms > INT32_MAX ? INT32_MAX : static_cast<int>(ms);
}

// Takes the clients waiting in the queue, up to the bound. A client of
// another user is closed at once: not read, not answered. When descriptors
// run out, accepting pauses briefly while the open connections are served.
void tNamedPipeServer::Impl::AcceptClients(tClock::time_point now) {
    while (fClients.size() < fMaxClients) {
        int fd = accept4(fListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                fAcceptPausedUntil = now + std::chrono::milliseconds(kAcceptRetryMs);
            return;
        }
        if (!PeerIsSameUser(fd)) {
            close(fd);
            continue;
        }
        tChannelClient c;
        c.fFd = fd;
        c.fDeadline = now + std::chrono::milliseconds(fReadTimeoutMs);
        fClients.push_back(c);
    }
}

// Answers and closes, in order, every connection whose message is complete
// or whose time is up, and closes the broken ones. A connection out of time
// is read once more first: what it sent in time still counts.
void tNamedPipeServer::Impl::ServeFinished() {
    const auto now = tClock::now();
    for (auto& c : fClients) {
        if (fStopping.load()) return;
        if (!c.Complete() && !c.fFailed && now >= c.fDeadline) ReadAvailable(c);
        if (c.fFailed) {
            close(c.fFd);
            c.fFd = -1;
        } else if (c.Complete() || now >= c.fDeadline) {
            Answer(c);
            close(c.fFd);
            c.fFd = -1;
        }
    }
    std::erase_if(fClients, [](const tChannelClient& c) { return c.fFd < 0; });
}

// Hands the message to the handler (which may wait for the interpreter) and
// sends its reply; then drops what the client sent beyond its message.
void tNamedPipeServer::Impl::Answer(tChannelClient& c) {
    std::string reply = fHandler(c.fMsg.Bytes(), c.Complete()) + "\r\n";
    if (send(c.fFd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) return;
    shutdown(c.fFd, SHUT_WR);
    DrainClient(c.fFd);
}

// At the end of the thread: the connections still being read are closed
// unanswered.
void tNamedPipeServer::Impl::CloseClients() {
    for (auto& c : fClients)
        if (c.fFd >= 0) close(c.fFd);
    fClients.clear();
    fAcceptPausedUntil = {};
}

tNamedPipeServer::tNamedPipeServer(std::string_view name, tHandler handler, int readTimeoutMs)
    : fImpl(std::make_unique<Impl>()) {
    fImpl->fName = SocketFileName(name);
    fImpl->fHandler = std::move(handler);
    fImpl->fReadTimeoutMs = readTimeoutMs;
}

tNamedPipeServer::~tNamedPipeServer() { Stop(); }

// A runtime directory from the environment is used as it is, never created.
bool tNamedPipeServer::Start() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    bool fromEnvironment = xdg && *xdg;
    return StartIn(ChannelDirectory(), !fromEnvironment);
}

// Directory check, socket, then the thread; nothing is left behind on failure.
bool tNamedPipeServer::StartIn(const std::string& dir, bool create) {
    assert(!fListening);
    if (!PrepareChannelDirectory(dir, create)) return false;
    fSocketPath = dir + (dir.back() == '/' ? "" : "/") + fImpl->fName;
    if (!fImpl->Open(fSocketPath)) return false;
    fImpl->StartThread();
    fListening = true;
    return true;
}

// Wakes the thread, waits for it, then closes and removes the socket.
void tNamedPipeServer::Stop() {
    if (!fListening) return;
    fImpl->fStopping.store(true);
    char wake = 1;
    while (write(fImpl->fWakeFd[1], &wake, 1) < 0 && errno == EINTR) {
    }
    fImpl->fThread.join();
    fImpl->Close(fSocketPath);
    fListening = false;
}
