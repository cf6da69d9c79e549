// Starting other programs without a shell: EXECUTE's programs (waited for
// with the terminal handed over, or detached and reaped) and the browser
// that shows the help page.
#include "platform/exec.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/sandbox.h"
#include "platform/screen.h"
#include "platform/system.h"
#ifdef __EMSCRIPTEN__
#include "platform/web.h"
#endif

extern char** environ;

namespace {

// How long OpenUrl waits for a browser command's verdict. An opener that
// finds no browser (xdg-open on a server or in an SSH session) gives up
// within moments, while a browser that did start runs on; a command still
// running after this counts as started.
constexpr auto kBrowserVerdictWait = std::chrono::seconds(2);
// How often the wait looks whether the command has ended.
constexpr auto kBrowserPollStep = std::chrono::milliseconds(10);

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
    // The child starts as a program started from a shell would: the default
    // handling of every signal (also of those we ignore) and none blocked,
    // whichever thread starts it (the command channel's blocks them all).
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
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

// Waits at most `limit` for the child to end: true with its status when it
// has, false while it still runs.
bool WaitForExit(pid_t pid, std::chrono::steady_clock::duration limit, int& status) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) return true;
        if (got < 0 && errno != EINTR) {
            status = 0;  // already reaped elsewhere: nothing says it failed
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kBrowserPollStep);
    }
}

// The words of one $BROWSER entry, split at blanks and tabs.
std::vector<std::string_view> SplitWords(std::string_view entry) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while ((pos = entry.find_first_not_of(" \t", pos)) != std::string_view::npos) {
        std::size_t end = std::min(entry.find_first_of(" \t", pos), entry.size());
        words.push_back(entry.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

// One word of a browser command with "%s" replaced by the address and "%%"
// by "%"; `placed` turns true when the address went in.
std::string FillInAddress(std::string_view word, std::string_view address, bool& placed) {
    std::string out;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] == '%' && i + 1 < word.size() && (word[i + 1] == 's' || word[i + 1] == '%')) {
            if (word[++i] == 's') {
                out += address;
                placed = true;
            } else {
                out += '%';
            }
        } else {
            out += word[i];
        }
    }
    return out;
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

// Starts one browser command: true when it ended with status 0, or still
// runs after the wait (it is reaped later).
bool TryBrowserCommand(const std::vector<std::string>& command) {
    std::string program = FindOnPath(command[0]);
    if (program.empty()) return false;
    pid_t pid = Spawn(program, {command.begin() + 1, command.end()}, tStdio::NullAll, false);
    if (pid < 0) return false;
    int status = 0;
    if (!WaitForExit(pid, kBrowserVerdictWait, status)) {
        ReapLater(pid);
        return true;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int StartProgram(std::string_view path, std::string_view param, bool wait) {
    if (SandboxOn() || !IsUsableFileName(path)) return 1;
#ifdef __EMSCRIPTEN__
    return 1;  // WebAssembly starts no processes
#endif
    std::vector<std::string> args;
    if (!param.empty()) args.emplace_back(param);
    std::string program(path);
    // Asked before the start: where process starts are emulated (a foreign
    // machine's program under qemu-user) a failed exec is not reported back.
    if (!IsExecutableFile(program)) return 1;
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

std::vector<std::vector<std::string>> BrowserCommands(std::string_view browser, std::string_view address) {
    std::vector<std::vector<std::string>> commands;
    std::size_t start = 0;
    while (start <= browser.size()) {
        std::size_t end = std::min(browser.find(':', start), browser.size());
        std::vector<std::string> command;
        bool placed = false;
        // The program's own name is taken as written: the address is only
        // ever an argument, never what runs.
        for (std::string_view word : SplitWords(browser.substr(start, end - start)))
            command.push_back(command.empty() ? std::string(word) : FillInAddress(word, address, placed));
        if (!command.empty()) {
            if (!placed) command.emplace_back(address);
            commands.push_back(std::move(command));
        }
        start = end + 1;
    }
    if (commands.empty()) commands.push_back({"xdg-open", std::string(address)});
    return commands;
}

int OpenUrl(std::string_view address) {
    if (SandboxOn()) return 1;
#ifdef __EMSCRIPTEN__
    // In a web page the address opens in a new tab; nothing else can start.
    if (InWebPage()) return PageOpenUrl(address) ? 0 : 1;
#endif
    const char* browser = std::getenv("BROWSER");
    for (const auto& command : BrowserCommands(browser ? browser : "", address))
        if (TryBrowserCommand(command)) return 0;
    return 1;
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
