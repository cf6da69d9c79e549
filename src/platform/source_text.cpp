// Reads a program's source whole, from a file or from a stream that can be
// read only once (a pipe, a FIFO, standard input), within a size bound, and
// splits it into the lines that LOAD would read from the same bytes.
#include "platform/source_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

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
    const std::vector<std::string_view> views = SplitSourceLineViews(text);
    return std::vector<std::string>(views.begin(), views.end());
}

std::vector<std::string_view> SplitSourceLineViews(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = pos + LineEndOffset(text.data() + pos, text.size() - pos);
        lines.emplace_back(text.substr(pos, end - pos));
        if (end == text.size()) break;  // the last line, without a line end
        pos = end + 1;
        if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
    return lines;
}

// Eight bytes at a time where the byte order allows: a byte of
// v ^ (c repeated) is zero exactly where v holds c, and the lowest byte the
// zero test flags is always a true one.
std::size_t LineEndOffset(const char* p, std::size_t n) {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
        const auto zeroBytes = [](uint64_t x) { return (x - kOnes) & ~x & kHighs; };
        for (; i + 8 <= n; i += 8) {
            uint64_t v;
            std::memcpy(&v, p + i, 8);
            const uint64_t hits = zeroBytes(v ^ (kOnes * '\r')) | zeroBytes(v ^ (kOnes * '\n')) | zeroBytes(v ^ (kOnes * 26));
            if (hits) return i + static_cast<std::size_t>(std::countr_zero(hits)) / 8;
        }
    }
    for (; i < n; ++i)
        if (p[i] == '\r' || p[i] == '\n' || p[i] == 26) return i;
    return n;
}

