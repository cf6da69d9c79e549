// Reads a program's source whole, from a file or from a stream that can be
// read only once (a pipe, a FIFO, standard input), within a size bound, and
// splits it into the lines that LOAD would read from the same bytes.
#include "platform/source_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sandbox.h"

namespace {

constexpr std::size_t kChunk = 65536;

// Opens the source; -1 with errno set when it cannot be.
int OpenSource(std::string_view path) {
    if (path == kStdInName) return STDIN_FILENO;
    if (path.empty() || path.find('\0') != std::string_view::npos) {
        errno = ENOENT;
        return -1;
    }
    return ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
}

// Appends what fd holds up to its end; false on a read fault. Stops once
// more than `limit` bytes are held.
bool ReadToEnd(int fd, std::size_t limit, std::string& text) {
    char buf[kChunk];
    while (text.size() <= limit) {
        ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        text.append(buf, static_cast<std::size_t>(got));
    }
    return true;
}

}  // namespace

tSourceRead ReadSourceText(std::string_view path, std::size_t limit, std::string& text) {
    text.clear();
    if (SandboxOn()) return tSourceRead::sr_NotFound;
    int fd = OpenSource(path);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? tSourceRead::sr_NotFound : tSourceRead::sr_Unreadable;
    struct stat st{};
    bool ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode) && ReadToEnd(fd, limit, text);
    if (fd != STDIN_FILENO) ::close(fd);
    if (!ok) {
        text.clear();
        return tSourceRead::sr_Unreadable;
    }
    if (text.size() > limit) {
        text.clear();
        return tSourceRead::sr_TooLarge;
    }
    return tSourceRead::sr_Read;
}

std::vector<std::string> SplitSourceLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    bool afterCR = false, open = false;
    for (char c : text) {
        if (afterCR && c == '\n') {
            afterCR = false;
            continue;
        }
        afterCR = c == '\r';
        if (c == '\r' || c == '\n' || c == 26) {
            lines.push_back(std::move(line));
            line.clear();
            open = false;
            continue;
        }
        line += c;
        open = true;
    }
    if (open) lines.push_back(std::move(line));
    return lines;
}
