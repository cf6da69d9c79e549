// File services on POSIX: names made absolute against the current directory,
// existence, copy and delete, text files as lists of lines (any common line
// end in, CR LF out), byte streams over files and memory, directory listing.
#include "platform/files.h"
#include "platform/sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// A text line keeps at most this many characters, like every text the
// interpreter handles.
constexpr std::size_t kMaxLineLen = 255;
// Bytes moved per read or write call.
constexpr std::size_t kChunk = 65536;

// Reads up to n bytes, retrying after signals; -1 on a fault.
ssize_t ReadSome(int fd, void* buf, std::size_t n) {
    for (;;) {
        ssize_t got = ::read(fd, buf, n);
        if (got >= 0 || errno != EINTR) return got;
    }
}

// Writes all n bytes; false on a fault.
bool WriteAll(int fd, const void* buf, std::size_t n) {
    const char* p = static_cast<const char*>(buf);
    while (n > 0) {
        ssize_t put = ::write(fd, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

// Opens a file that exists and is not a directory, for reading.
int OpenReadable(std::string_view path) {
    int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st{};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int OpenForWriting(std::string_view path) {
    return ::open(std::string(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

// Adds the normalised components of `path` to `parts`: "." is dropped and
// ".." removes the component before it (never above the root).
void AddComponents(std::string_view path, std::vector<std::string_view>& parts) {
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
}

}  // namespace

std::string GetCurrentDir() {
    char* cwd = getcwd(nullptr, 0);
    std::string dir = cwd ? cwd : "";
    std::free(cwd);
    return dir;
}

std::string ExpandFileName(std::string_view name) {
    if (name.empty()) return "";
    std::string base;
    if (name[0] != '/') {
        base = GetCurrentDir();
        if (base.empty()) return "";
    }
    std::vector<std::string_view> parts;
    AddComponents(base, parts);
    AddComponents(name, parts);
    std::string full;
    for (std::string_view part : parts) {
        full += '/';
        full += part;
    }
    return full.empty() ? "/" : full;
}

bool FileExists(std::string_view path) {
    if (SandboxOn()) return false;
    struct stat st{};
    return !path.empty() && ::stat(std::string(path).c_str(), &st) == 0;
}

bool IsDirectory(std::string_view path) {
    if (SandboxOn()) return false;
    struct stat st{};
    return !path.empty() && ::stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ExtractFileExt(std::string_view path) {
    std::size_t slash = path.rfind('/');
    std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot < start) return "";
    return std::string(path.substr(dot));
}

// A copy onto the source itself is refused, since opening the target would
// empty the source.
bool CopyFile(std::string_view from, std::string_view to) {
    if (SandboxOn()) return false;
    int in = OpenReadable(from);
    if (in < 0) return false;
    struct stat src{}, dst{};
    if (fstat(in, &src) == 0 && ::stat(std::string(to).c_str(), &dst) == 0 && src.st_dev == dst.st_dev &&
        src.st_ino == dst.st_ino) {
        ::close(in);
        return false;
    }
    int out = OpenForWriting(to);
    if (out < 0) {
        ::close(in);
        return false;
    }
    std::vector<char> buf(kChunk);
    bool ok = true;
    for (;;) {
        ssize_t got = ReadSome(in, buf.data(), buf.size());
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (!WriteAll(out, buf.data(), static_cast<std::size_t>(got))) {
            ok = false;
            break;
        }
    }
    ::close(in);
    if (::close(out) != 0) ok = false;
    return ok;
}

bool DeleteFile(std::string_view path) {
    if (SandboxOn()) return false;
    return !path.empty() && ::unlink(std::string(path).c_str()) == 0;
}

bool LoadFromFile(std::string_view path, std::vector<std::string>& lines) {
    std::unique_ptr<tLineReader> reader = tLineReader::Open(path);
    if (!reader) return false;
    std::vector<std::string> read;
    std::string line;
    while (reader->Next(line)) read.push_back(line);
    if (reader->Failed()) return false;
    lines = std::move(read);
    return true;
}

std::unique_ptr<tLineReader> tLineReader::Open(std::string_view path) {
    if (SandboxOn()) return nullptr;
    int fd = OpenReadable(path);
    if (fd < 0) return nullptr;
    return std::unique_ptr<tLineReader>(new tLineReader(fd));
}

tLineReader::tLineReader(int fd) : fFd(fd), fBuf(kChunk) {}

tLineReader::~tLineReader() { ::close(fFd); }

// A line ends at CR, LF or character 26, and the LF of a CR LF is skipped;
// the last line counts even without a line end.
bool tLineReader::Next(std::string& line) {
    line.clear();
    bool haveText = false;
    for (;;) {
        if (fPos == fLen && !Fill()) return haveText && !fFailed;
        const char c = fBuf[fPos++];
        if (fAfterCR && c == '\n') {
            fAfterCR = false;
            continue;
        }
        fAfterCR = c == '\r';
        if (c == '\r' || c == '\n' || c == 26) return true;
        haveText = true;
        if (line.size() < kMaxLineLen) line += c;
    }
}

// Reads the next block; false at the end of the file or after a fault.
bool tLineReader::Fill() {
    if (fEnd) return false;
    ssize_t got = ReadSome(fFd, fBuf.data(), fBuf.size());
    if (got <= 0) {
        fEnd = true;
        fFailed = got < 0;
        return false;
    }
    fPos = 0;
    fLen = static_cast<std::size_t>(got);
    return true;
}

bool SaveToFile(std::string_view path, const std::vector<std::string>& lines) {
    if (SandboxOn()) return false;
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    int fd = OpenForWriting(path);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, text.data(), text.size());
    if (::close(fd) != 0) ok = false;
    return ok;
}

// Symbolic links to regular files count as regular files.
bool ListDirectory(std::string_view dir, std::vector<std::string>& names) {
    if (SandboxOn()) return false;
    std::string path = dir.empty() ? std::string(".") : std::string(dir);
    DIR* d = opendir(path.c_str());
    if (!d) return false;
    names.clear();
    while (dirent* e = readdir(d)) {
        if (e->d_type != DT_REG && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
        struct stat st{};
        std::string full = path + "/" + e->d_name;
        if (e->d_type == DT_REG || (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)))
            names.emplace_back(e->d_name);
    }
    closedir(d);
    return true;
}

// Read-only, so that write-protected files can be read.
std::unique_ptr<TFileStream> TFileStream::OpenRead(std::string_view path) {
    if (SandboxOn()) return nullptr;
    int fd = OpenReadable(path);
    if (fd < 0) return nullptr;
    return std::unique_ptr<TFileStream>(new TFileStream(fd));
}

std::unique_ptr<TFileStream> TFileStream::Create(std::string_view path) {
    if (SandboxOn()) return nullptr;
    int fd = OpenForWriting(path);
    if (fd < 0) return nullptr;
    return std::unique_ptr<TFileStream>(new TFileStream(fd));
}

TFileStream::~TFileStream() { Close(); }

std::size_t TFileStream::Read(void* buf, std::size_t n) {
    std::size_t done = 0;
    char* p = static_cast<char*>(buf);
    while (fFd >= 0 && done < n) {
        ssize_t got = ReadSome(fFd, p + done, n - done);
        if (got < 0) fFailed = true;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::size_t TFileStream::Write(const void* buf, std::size_t n) {
    if (fFd < 0 || !WriteAll(fFd, buf, n)) {
        fFailed = true;
        return 0;
    }
    return n;
}

bool TFileStream::Seek(int64_t pos) {
    return fFd >= 0 && pos >= 0 && ::lseek(fFd, static_cast<off_t>(pos), SEEK_SET) == static_cast<off_t>(pos);
}

int64_t TFileStream::Position() const { return fFd >= 0 ? static_cast<int64_t>(::lseek(fFd, 0, SEEK_CUR)) : 0; }

bool TFileStream::Close() {
    if (fFd < 0) return true;
    bool ok = ::close(fFd) == 0 && !fFailed;
    fFd = -1;
    return ok;
}

std::size_t tMemoryStream::Read(void* buf, std::size_t n) {
    std::size_t pos = static_cast<std::size_t>(fPos);
    if (pos >= fBytes.size()) return 0;
    std::size_t take = std::min(n, fBytes.size() - pos);
    std::memcpy(buf, fBytes.data() + pos, take);
    fPos += static_cast<int64_t>(take);
    return take;
}

std::size_t tMemoryStream::Write(const void* buf, std::size_t n) {
    std::size_t pos = static_cast<std::size_t>(fPos);
    if (fBytes.size() < pos + n) fBytes.resize(pos + n);
    if (n) std::memcpy(fBytes.data() + pos, buf, n);
    fPos += static_cast<int64_t>(n);
    return n;
}

bool tMemoryStream::Seek(int64_t pos) {
    if (pos < 0 || pos > static_cast<int64_t>(fBytes.size())) return false;
    fPos = pos;
    return true;
}
