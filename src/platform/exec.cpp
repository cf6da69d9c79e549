// Starting other programs without a shell: EXECUTE's programs (waited for
// with the terminal handed over, or detached and reaped) and the browser
// that shows the help page.
#include "platform/exec.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/sandbox.h"
#include "platform/screen.h"
#include "platform/system.h"

extern char** environ;

namespace {

// Where the file descriptors of a started program come from.
enum class tStdio { Inherit, NullInput, NullAll };

// Waits for the child on a thread of its own, so that none is left as a
// zombie while the interpreter goes on.
void ReapLater(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// posix_spawn with the program and its arguments as given; the child's
// pid on success, -1 when it could not be started.
pid_t Spawn(const std::string& path, const std::vector<std::string>& args, tStdio stdio, bool search_path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdio != tStdio::Inherit) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (stdio == tStdio::NullAll) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with the default handling of every signal we catch.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGWINCH, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    short flags = POSIX_SPAWN_SETSIGDEF;
    if (stdio != tStdio::Inherit) {
        // Detached: its own process group, so a Ctrl+C at our terminal is ours.
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);

    std::vector<char*> argv;
    std::vector<std::string> store{path};
    store.insert(store.end(), args.begin(), args.end());
    for (std::string& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    int rc = search_path ? posix_spawnp(&pid, path.c_str(), &actions, &attr, argv.data(), environ)
                         : posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

// True for an executable regular file.
bool IsExecutableFile(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A program name looked up on PATH as a shell would (names with "/" as
// they are); empty when nothing executable is found.
std::string FindOnPath(const std::string& name) {
    if (name.empty()) return "";
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : "";
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        std::size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string full = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (IsExecutableFile(full)) return full;
        if (end == std::string::npos) return "";
        start = end + 1;
    }
}

// "file://" and the normalised path of a help page shipped beside the
// program, or empty.
std::string ShippedHelpPage() {
    std::string dir = GetProgramDir();
    for (const char* relative : {"help/pelko-help.html", "../share/pelko/pelko-help.html"}) {
        std::string page = ExpandFileName(dir + relative);
        if (!page.empty() && FileExists(page) && !IsDirectory(page)) return "file://" + page;
    }
    return "";
}

}  // namespace

int StartProgram(std::string_view path, std::string_view param, bool wait) {
    if (SandboxOn() || !IsUsableFileName(path)) return 1;
    std::vector<std::string> args;
    if (!param.empty()) args.emplace_back(param);
    std::string program(path);
    if (!wait) {
        pid_t pid = Spawn(program, args, tStdio::NullInput, false);
        if (pid < 0) return 1;
        ReapLater(pid);
        return 0;
    }
    if (gScreen) gScreen->SuspendTerminal();
    pid_t pid = Spawn(program, args, tStdio::Inherit, false);
    if (pid >= 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (gScreen) gScreen->ResumeTerminal();
    return pid >= 0 ? 0 : 1;
}

int OpenUrl(std::string_view address) {
    if (SandboxOn()) return 1;
    const char* browser = std::getenv("BROWSER");
    std::string program = FindOnPath(browser && *browser ? browser : "xdg-open");
    if (program.empty()) return 1;
    pid_t pid = Spawn(program, {std::string(address)}, tStdio::NullAll, false);
    if (pid < 0) return 1;
    ReapLater(pid);
    return 0;
}

std::string GetHelpBaseAddress() {
    const char* env = std::getenv("PELKO_HELP_URL");
    if (env && *env) return env;
    std::string page = ShippedHelpPage();
    if (!page.empty()) return page + "#";
#ifdef PELKO_BUILTIN_HELP_URL
    return PELKO_BUILTIN_HELP_URL;
#else
    return "";
#endif
}
