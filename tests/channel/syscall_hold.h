// Holds a child process inside one system call until the test lets it go,
// so that a test can look at the moment just before that call takes effect
// (the interpreter's listen(), say). Built on seccomp's user notification:
// the child installs a filter that hands every such call to the test.
#pragma once

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace syscall_hold {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kArch = 0;  // not supported: Available() is false
#endif

class SyscallHold {
public:
    // Holds calls of system call nr in the child that calls InChild.
    explicit SyscallHold(int nr) : fNr(nr) {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fPair) != 0) fPair[0] = fPair[1] = -1;
    }
    ~SyscallHold() {
        for (int fd : {fPair[0], fPair[1], fListener})
            if (fd >= 0) close(fd);
    }
    SyscallHold(const SyscallHold&) = delete;
    SyscallHold& operator=(const SyscallHold&) = delete;

    // In the child after fork, before exec: installs the filter and sends
    // its notification descriptor to the test (nothing when that fails).
    // Async-signal-safe.
    void InChild() const {
        if (kArch == 0 || fPair[1] < 0) return;
        sock_filter code[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(fNr), 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog prog{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return;
        long fd = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &prog);
        if (fd < 0) return;
        char byte = 1;
        iovec iov{&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        int sent = static_cast<int>(fd);
        std::memcpy(CMSG_DATA(c), &sent, sizeof sent);
        sendmsg(fPair[1], &msg, MSG_NOSIGNAL);
        close(sent);  // the test holds its own copy now
    }

    // In the test once the child is started: true when the child's filter
    // is in place (false where seccomp or its notification is missing).
    bool Available(int timeoutMs) {
        if (fPair[1] >= 0) close(fPair[1]);
        fPair[1] = -1;
        pollfd p{fPair[0], POLLIN, 0};
        if (fPair[0] < 0 || poll(&p, 1, timeoutMs) <= 0) return false;
        char byte;
        iovec iov{&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        if (recvmsg(fPair[0], &msg, MSG_CMSG_CLOEXEC) != 1) return false;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        if (!c || c->cmsg_type != SCM_RIGHTS) return false;
        std::memcpy(&fListener, CMSG_DATA(c), sizeof fListener);
        return true;
    }

    // Waits until the child is in the call; false when it does not get
    // there in time.
    bool WaitHeld(int timeoutMs) {
        pollfd p{fListener, POLLIN, 0};
        if (fListener < 0 || poll(&p, 1, timeoutMs) <= 0) return false;
        seccomp_notif req{};
        if (ioctl(fListener, SECCOMP_IOCTL_NOTIF_RECV, &req) != 0) return false;
        fHeldId = req.id;
        return true;
    }

    // Lets the held call go on as if nothing had stopped it. A later call
    // is held again while this object lives, and fails once it is gone.
    bool Release() {
        seccomp_notif_resp resp{};
        resp.id = fHeldId;
        resp.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        return ioctl(fListener, SECCOMP_IOCTL_NOTIF_SEND, &resp) == 0;
    }

private:
    int fNr;
    int fPair[2] = {-1, -1};
    int fListener = -1;
    unsigned long long fHeldId = 0;
};

}  // namespace syscall_hold
