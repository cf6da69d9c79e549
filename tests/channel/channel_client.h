// A client of the command channel for the tests: connects to the socket,
// writes a message and reads the reply until the server closes. Every wait
// is bounded, so a broken server fails a test instead of hanging it.
#pragma once

#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace channel_client {

// A fresh directory (mode 0700, as mkdtemp makes it), removed again at the end.
class TempDir {
public:
    explicit TempDir(const char* prefix = "pelko-chan") {
        std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        fPath = mkdtemp(tmpl.data()) ? tmpl : "";
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(fPath, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return fPath; }

private:
    std::string fPath;
};

// Longest a test waits for one reply; a command may wait for a running
// program, so this is generous.
constexpr int kReplyTimeoutMs = 20000;

// Connects to the socket at path; -1 when that fails.
inline int Connect(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Writes all of data; false when the connection failed.
inline bool SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads until the server closes (or resets) the connection; nullopt when
// that takes longer than timeoutMs.
inline std::optional<std::string> ReadToEnd(int fd, int timeoutMs = kReplyTimeoutMs) {
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string got;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[512];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return got;
        got.append(buf, static_cast<std::size_t>(n));
    }
}

// One exchange: the message, then (when endWriting) the end of writing, then
// the reply. nullopt when no connection could be made or no end came.
inline std::optional<std::string> Exchange(const std::string& path, std::string_view message,
                                           bool endWriting = false, int timeoutMs = kReplyTimeoutMs) {
    int fd = Connect(path);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> reply;
    if (SendAll(fd, message)) {
        if (endWriting) shutdown(fd, SHUT_WR);
        reply = ReadToEnd(fd, timeoutMs);
    }
    close(fd);
    return reply;
}

// Raises this process's descriptor limit towards `want` (as far as the hard
// limit allows) for one test, and puts the old one back at the end. Children
// started meanwhile inherit the raised limit.
class RaisedFileLimit {
public:
    explicit RaisedFileLimit(rlim_t want) {
        getrlimit(RLIMIT_NOFILE, &fSaved);
        rlimit raised = fSaved;
        if (raised.rlim_cur != RLIM_INFINITY && raised.rlim_cur < want)
            raised.rlim_cur = raised.rlim_max == RLIM_INFINITY || raised.rlim_max >= want ? want : raised.rlim_max;
        setrlimit(RLIMIT_NOFILE, &raised);
        getrlimit(RLIMIT_NOFILE, &raised);
        fNow = raised.rlim_cur;
    }
    ~RaisedFileLimit() { setrlimit(RLIMIT_NOFILE, &fSaved); }
    RaisedFileLimit(const RaisedFileLimit&) = delete;
    RaisedFileLimit& operator=(const RaisedFileLimit&) = delete;
    // The limit now in force.
    rlim_t Limit() const { return fNow; }

private:
    rlimit fSaved{};
    rlim_t fNow = 0;
};

// Descriptors closed together at the end of a test.
class FdSet {
public:
    ~FdSet() {
        for (int fd : fFds) close(fd);
    }
    void Add(int fd) { fFds.push_back(fd); }
    const std::vector<int>& Fds() const { return fFds; }

private:
    std::vector<int> fFds;
};

// Waits until pred() holds, checking every 10 ms; false after timeoutMs.
template <typename Pred>
bool WaitFor(Pred pred, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Sends `message` from a child process running as another user and tells
// what happened: 0 no reply came, 1 a reply came, 2 the child could not
// become that user or connect, -1 the child could not be started or waited for.
inline int SendAsOtherUser(const std::string& path, uid_t uid, gid_t gid, std::string_view message) {
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0) _exit(2);
        int fd = Connect(path);
        if (fd < 0) _exit(2);
        SendAll(fd, message);
        auto reply = ReadToEnd(fd, 5000);
        _exit(reply && !reply->empty() ? 1 : 0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace channel_client
