// The prompt's history file: where it lives, reading it, appending to it
// without following links, and cutting it to its newest lines by writing a
// new file and renaming it over the old one.
#include "platform/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/fd_write.h"
#include "platform/files.h"
#include "platform/sandbox.h"

namespace {

// Longest history file read; anything beyond is not a history of ours.
constexpr std::size_t kMaxFileBytes = 1 << 20;

std::string EnvValue(const char* name, bool& set) {
    const char* v = std::getenv(name);
    set = v != nullptr;
    return v ? v : "";
}

// Creates every missing directory on the way to the file, private to the
// user (as the base directory for state files should be).
void MakeParentDirectories(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) return;
}

// The file's text, or of a file over the size limit its last kMaxFileBytes
// from the first whole line on (the newest entries are at the end); `cut`
// tells that the head was left out. False when it cannot be read.
bool ReadFile(const std::string& path, std::string& text, bool& cut) {
    cut = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st{};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && static_cast<std::size_t>(st.st_size) > kMaxFileBytes) {
        // One byte more than the tail: whether the tail begins a line.
        off_t from = st.st_size - static_cast<off_t>(kMaxFileBytes) - 1;
        ok = ::lseek(fd, from, SEEK_SET) == from;
        cut = true;
    }
    char buf[4096];
    while (ok && text.size() <= kMaxFileBytes) {
        ssize_t got = ::read(fd, buf, std::min(sizeof buf, kMaxFileBytes + 1 - text.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        text.append(buf, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (ok && cut) {
        // Up to the first line end: the byte before the tail, or a line
        // whose start lies before it.
        std::size_t end = text.find('\n');
        text.erase(0, end == std::string::npos ? text.size() : end + 1);
    }
    return ok;
}

// The non-empty lines, consecutive repeats once, the newest `max` of them.
std::vector<std::string> SplitEntries(const std::string& text, std::size_t max) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && (lines.empty() || lines.back() != line)) lines.push_back(std::move(line));
        start = end + 1;
    }
    if (lines.size() > max) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(max));
    return lines;
}

}  // namespace

std::string tHistoryFile::DefaultPath() {
    bool set = false;
    std::string path = EnvValue("PELKO_HISTORY", set);
    if (set) return path;
    std::string state = EnvValue("XDG_STATE_HOME", set);
    if (!state.empty() && state[0] == '/') return state + "/pelko/history";  // relative ones are to be ignored
    std::string home = EnvValue("HOME", set);
    if (home.empty()) return "";
    return home + "/.local/state/pelko/history";
}

std::vector<std::string> tHistoryFile::Load() {
    std::string text;
    bool cut = false;
    if (fPath.empty() || SandboxOn() || !ReadFile(fPath, text, cut)) return {};
    std::vector<std::string> lines = SplitEntries(text, kMaxEntries);
    // A file over the limit is cut to its newest entries at the next Append.
    fCount = cut ? kMaxEntries : lines.size();
    if (!lines.empty()) fLast = lines.back();
    return lines;
}

void tHistoryFile::Append(std::string_view line) {
    if (fPath.empty() || SandboxOn() || line.empty() || line == fLast) return;
    if (line.find('\n') != std::string_view::npos) return;  // would be two entries
    fLast = line;
    MakeParentDirectories(fPath);
    int fd = ::open(fPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return;
    struct stat st{};
    const std::string entry = std::string(line) + "\n";
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && WriteAll(fd, entry.data(), entry.size());
    ::close(fd);
    if (!ok || ++fCount <= kMaxEntries) return;
    // Too long: the newest entries (another session may have added some)
    // go to a new file that replaces the old one in one step.
    std::string text;
    bool cut = false;
    if (!ReadFile(fPath, text, cut)) return;
    std::vector<std::string> lines = SplitEntries(text, kMaxEntries);
    std::string kept;
    for (const std::string& l : lines) kept += l + "\n";
    std::string temp = fPath + ".XXXXXX";
    int out = mkostemp(temp.data(), O_CLOEXEC);  // a new file of its own, mode 0600
    if (out < 0) return;
    // A signal that ends the interpreter meanwhile removes the copy, as it
    // removes the temporary files of SAVE.
    const int ticket = RemoveOnExit(temp);
    ok = WriteAll(out, kept.data(), kept.size());
    ok = ::close(out) == 0 && ok;
    if (ok && ::rename(temp.c_str(), fPath.c_str()) == 0)
        fCount = lines.size();
    else
        ::unlink(temp.c_str());
    ForgetOnExit(ticket);
}
