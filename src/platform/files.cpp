// File services on POSIX: names made absolute against the current directory,
// existence, copy, move and delete, text files as lists of lines (any common
// line end in, CR LF out), byte streams over files and memory, directory
// listing. Writes replace their target through a temporary file.
#include "platform/files.h"
#include "platform/fd_write.h"
#include "platform/sandbox.h"
#include "platform/signals.h"
#include "platform/source_text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <mutex>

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

// Opens a regular file for reading. Anything else is refused before it is
// opened where possible, and the open never waits (a FIFO without a writer
// would block it); fstat then checks what was really opened. A FIFO or a
// device would never come to an end.
int OpenReadable(std::string_view path) {
    if (!IsUsableFileName(path)) return -1;
    const std::string name(path);
    struct stat st{};
    if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The directory part of a path ("." for a bare name).
std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a rename in the directory durable; failures are of no concern
// (the data itself is on disk already).
void SyncDirectory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
}

// The parts of a path between its "/", empty ones included.
std::vector<std::string> SplitPath(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    for (;;) {
        std::size_t j = path.find('/', i);
        parts.emplace_back(path.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
        if (j == std::string_view::npos) return parts;
        i = j + 1;
    }
}

std::string JoinPath(const std::vector<std::string>& parts) {
    std::string path;
    for (const std::string& part : parts) path += "/" + part;
    return path.empty() ? "/" : path;
}

// The rule of MayFollowLink for a link and the directory that holds it.
bool MayFollow(const struct stat& link, const struct stat& dir) {
    bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
    return link.st_uid == geteuid() || !shared || link.st_uid == dir.st_uid;
}

// The system's bound on the links met while one name is resolved.
constexpr int kMaxLinks = 40;

enum class tWalk { Found, Missing, Refused };

// Resolves every symbolic link of the absolute path `path` as the system
// does (the last part's too), each one only where MayFollow allows: the
// real path of the file. A missing last part is no fault (a file to be
// made there). Missing: a part before the last is missing or no
// directory, or there are too many links; Refused: a link not to follow.
tWalk RealPath(const std::string& path, std::string& out) {
    std::vector<std::string> done;
    std::vector<std::string> todo = SplitPath(path);
    std::reverse(todo.begin(), todo.end());  // the next part at the back
    int links = 0;
    while (!todo.empty()) {
        std::string part = std::move(todo.back());
        todo.pop_back();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!done.empty()) done.pop_back();
            continue;
        }
        const bool last = std::all_of(todo.begin(), todo.end(), [](const std::string& p) { return p.empty() || p == "."; });
        const std::string dir = JoinPath(done);
        const std::string here = dir == "/" ? "/" + part : dir + "/" + part;
        struct stat st{}, ds{};
        if (::lstat(here.c_str(), &st) != 0) {
            if (errno != ENOENT || !last) return tWalk::Missing;
            done.push_back(std::move(part));
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks) return tWalk::Missing;
            if (::lstat(dir.c_str(), &ds) != 0) return tWalk::Missing;
            if (!MayFollow(st, ds)) return tWalk::Refused;
            std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
            ssize_t n = ::readlink(here.c_str(), target.data(), target.size());
            if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return tWalk::Missing;
            std::string_view to(target.data(), static_cast<std::size_t>(n));
            if (to[0] == '/') done.clear();
            std::vector<std::string> more = SplitPath(to);
            todo.insert(todo.end(), more.rbegin(), more.rend());
            continue;
        }
        if (!last && !S_ISDIR(st.st_mode)) return tWalk::Missing;
        done.push_back(std::move(part));
    }
    out = JoinPath(done);
    return tWalk::Found;
}

// The file a write replaces. A symbolic link at the name is followed to the
// file it names, so that the link stays a link; a dangling one (or one that
// leads nowhere) is replaced itself. False when a link of the chain is not
// to be followed.
bool ResolveTarget(std::string_view path, std::string& target) {
    target = std::string(path);
    struct stat st{};
    if (target.empty() || ::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string full = target[0] == '/' ? target : GetCurrentDir() + "/" + target;
    std::string real;
    tWalk walk = RealPath(full, real);
    if (walk == tWalk::Refused) return false;
    if (walk == tWalk::Found && ::lstat(real.c_str(), &st) == 0) target = real;
    return true;
}

// The temporary files of the replacements under way, for the exit hook: a
// signal that ends the process (SIGTERM, SIGHUP) in the middle of a write
// removes them. Fixed buffers and atomic flags, so that the hook needs
// neither allocation nor locks.
struct tPendingTemp {
    std::atomic<bool> fTaken{false};  // claimed by a replacement
    std::atomic<bool> fArmed{false};  // fPath is complete: the hook may remove it
    char fPath[PATH_MAX] = {};
};
// Replacements under way at once: the interpreter's own, the command
// channel's, the history's rewrite and a spare.
constexpr int kMaxPendingTemps = 4;
tPendingTemp gPendingTemps[kMaxPendingTemps];

// Exit hook: removes every temporary file still pending.
void RemovePendingTemps() {
    for (tPendingTemp& t : gPendingTemps)
        if (t.fArmed.exchange(false)) ::unlink(t.fPath);
}

// Hands a temporary file to the exit hook; -1 when no slot is free or the
// name does not fit (the file is then only removed on the normal paths).
int ArmPendingTemp(const std::string& path) {
    static std::once_flag registered;
    std::call_once(registered, [] { AddExitHook(RemovePendingTemps); });
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kMaxPendingTemps; ++i) {
        tPendingTemp& t = gPendingTemps[i];
        if (t.fTaken.exchange(true)) continue;
        std::memcpy(t.fPath, path.c_str(), path.size() + 1);
        t.fArmed.store(true);
        return i;
    }
    return -1;
}

// The temporary file is gone or in place: the hook leaves it alone.
void DisarmPendingTemp(int slot) {
    if (slot < 0) return;
    gPendingTemps[slot].fArmed.store(false);
    gPendingTemps[slot].fTaken.store(false);
}

}  // namespace

// Replaces one file safely: the new content goes to a temporary file in
// the target's directory, which is flushed to disk and then renamed over
// the target. Until Commit succeeds the target is untouched; a replacement
// that is not committed removes its temporary file.
class tReplacement {
public:
    tReplacement() = default;
    ~tReplacement() { Abort(); }
    tReplacement(const tReplacement&) = delete;
    tReplacement& operator=(const tReplacement&) = delete;

    // Prepares to replace `target`. The new file is created with `mode`
    // (less the umask); without one, an existing target's permission bits
    // (and its owner, where the system allows) are kept, as a rewrite in
    // place kept them, and a new file gets 0666 less the umask. False when
    // the name is unusable, the target exists but is no regular file, or no
    // temporary file can be made.
    bool Begin(std::string_view target, int mode = -1) {
        if (!IsUsableFileName(target) || !ResolveTarget(target, fTarget)) return false;
        struct stat st{};
        int keep = -1;
        if (::stat(fTarget.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode)) return false;
            if (mode < 0) keep = static_cast<int>(st.st_mode & 0777);
        } else if (errno != ENOENT) {
            return false;
        }
        const mode_t create = keep >= 0 ? 0600 : static_cast<mode_t>(mode >= 0 ? mode : 0666);
        const std::string dir = DirectoryOf(fTarget);
        std::string base = fTarget.substr(fTarget.rfind('/') + 1);
        if (base.size() > kMaxBaseInTempName) base.resize(kMaxBaseInTempName);
        for (int attempt = 0; attempt < kTempAttempts && fFd < 0; ++attempt) {
            fTemp = dir + "/." + base + "." + std::to_string(getpid()) + "-" +
                    std::to_string(gTempCounter.fetch_add(1)) + ".tmp";
            fFd = ::open(fTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, create);
            if (fFd < 0 && errno != EEXIST) break;
        }
        if (fFd < 0) {
            fTemp.clear();
            return false;
        }
        fSlot = ArmPendingTemp(fTemp);
        if (keep >= 0) {
            if (st.st_uid != geteuid() || st.st_gid != getegid()) {
                int owned = fchown(fFd, st.st_uid, st.st_gid);
                (void)owned;  // not allowed for another's file: ours it is
            }
            fchmod(fFd, static_cast<mode_t>(keep));
        }
        return true;
    }

    int Fd() const { return fFd; }

    // Flushes the new content to disk and puts it in place of the target.
    // A file system that cannot sync at all (EINVAL) is not a fault.
    bool Commit() {
        if (fFd < 0) return false;
        bool ok = fsync(fFd) == 0 || errno == EINVAL;
        if (::close(fFd) != 0) ok = false;
        fFd = -1;
        if (ok && ::rename(fTemp.c_str(), fTarget.c_str()) != 0) ok = false;
        if (!ok) {
            Abort();
            return false;
        }
        DisarmPendingTemp(fSlot);
        fSlot = -1;
        fTemp.clear();
        SyncDirectory(DirectoryOf(fTarget));
        return true;
    }

    // Drops the new content; the target stays as it was.
    void Abort() {
        if (fFd >= 0) ::close(fFd);
        fFd = -1;
        if (!fTemp.empty()) ::unlink(fTemp.c_str());
        DisarmPendingTemp(fSlot);
        fSlot = -1;
        fTemp.clear();
    }

private:
    // The temporary file's name holds this much of the target's, so that
    // it stays within the system's limit for a name.
    static constexpr std::size_t kMaxBaseInTempName = 200;
    // Names tried before giving up (each is new: pid and counter).
    static constexpr int kTempAttempts = 100;
    static inline std::atomic<unsigned> gTempCounter{0};

    std::string fTarget;
    std::string fTemp;
    int fFd = -1;
    int fSlot = -1;  // the temporary file's place in the exit hook's table
};

namespace {

// Copies the open file `in` into `out`; false on a fault or a Ctrl+C.
bool CopyBytes(int in, int out) {
    std::vector<char> buf(kChunk);
    for (;;) {
        if (InterruptPending()) return false;
        ssize_t got = ReadSome(in, buf.data(), buf.size());
        if (got <= 0) return got == 0;
        if (!WriteAll(out, buf.data(), static_cast<std::size_t>(got))) return false;
    }
}

// Copies a regular file through a replacement of the target. A copy onto
// the source itself is refused. With `keepAll` (a move) the copy gets the
// source's exact mode, its owner where the system allows it, and its times;
// otherwise its permission bits less the umask, as a new file would.
bool CopyRegularFile(std::string_view from, std::string_view to, bool keepAll) {
    int in = OpenReadable(from);
    if (in < 0) return false;
    struct stat src{}, dst{};
    std::string target;
    bool ok = fstat(in, &src) == 0 && IsUsableFileName(to) && ResolveTarget(to, target);
    if (ok && ::stat(target.c_str(), &dst) == 0 && src.st_dev == dst.st_dev && src.st_ino == dst.st_ino) ok = false;
    tReplacement out;
    if (ok) ok = out.Begin(to, keepAll ? 0600 : static_cast<int>(src.st_mode & 0777));
    if (ok) ok = CopyBytes(in, out.Fd());
    if (ok && keepAll) {
        // The owner first: a change of owner clears the set-id bits.
        int owned = fchown(out.Fd(), src.st_uid, src.st_gid);
        (void)owned;  // only the owner's own files or root: not a fault
        fchmod(out.Fd(), src.st_mode & 07777);
        const timespec times[2] = {src.st_atim, src.st_mtim};
        futimens(out.Fd(), times);
    }
    ::close(in);
    return ok && out.Commit();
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

std::string SystemFileName(std::string_view name) {
    if (name.empty()) return "";
    std::string base;
    if (name[0] != '/') {
        base = GetCurrentDir();
        if (base.empty()) return "";
    }
    std::vector<std::string> parts;
    bool stuck = false;  // a ".." the system could not take: the rest as written
    for (std::string_view whole : {std::string_view(base), name}) {
        for (std::string& part : SplitPath(whole)) {
            if (part.empty() || part == ".") continue;
            if (part != ".." || stuck) {
                parts.push_back(std::move(part));
                continue;
            }
            if (parts.empty()) continue;  // ".." of the root is the root
            std::string real;
            struct stat st{};
            tWalk walk = RealPath(JoinPath(parts), real);
            if (walk == tWalk::Refused) return "";
            if (walk == tWalk::Found && ::stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                parts = SplitPath(real);
                parts.erase(parts.begin());  // the empty part before the first "/"
                if (!parts.empty() && parts.back().empty()) parts.pop_back();  // the root itself
                if (!parts.empty()) parts.pop_back();
            } else {
                stuck = true;
                parts.push_back(std::move(part));
            }
        }
    }
    return JoinPath(parts);
}

bool NamesDirectoryItself(std::string_view name) {
    std::size_t slash = name.rfind('/');
    std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    return last.empty() || last == "." || last == "..";
}

bool MayFollowLink(std::string_view link) {
    std::string name(link);
    struct stat st{}, ds{};
    if (!IsUsableFileName(name) || ::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    return ::lstat(DirectoryOf(name).c_str(), &ds) == 0 && MayFollow(st, ds);
}

int RemoveOnExit(const std::string& path) { return ArmPendingTemp(path); }

void ForgetOnExit(int ticket) { DisarmPendingTemp(ticket); }

bool FileExists(std::string_view path) {
    if (SandboxOn()) return false;
    struct stat st{};
    return IsUsableFileName(path) && ::stat(std::string(path).c_str(), &st) == 0;
}

bool IsDirectory(std::string_view path) {
    if (SandboxOn()) return false;
    struct stat st{};
    return IsUsableFileName(path) && ::stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ExtractFileExt(std::string_view path) {
    std::size_t slash = path.rfind('/');
    std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot < start) return "";
    return std::string(path.substr(dot));
}

bool IsUsableFileName(std::string_view path) { return !path.empty() && path.find('\0') == std::string_view::npos; }

bool CopyFile(std::string_view from, std::string_view to) {
    if (SandboxOn()) return false;
    return CopyRegularFile(from, to, false);
}

// A rename keeps mode, owner and times by itself. When it cannot be done
// (another file system, no right to the source's directory) the file is
// copied and the source deleted, as a move always did. A regular file or a
// link to one moves; a link is copied as the file it names.
tMoveResult MoveFile(std::string_view from, std::string_view to) {
    if (SandboxOn() || !IsUsableFileName(from) || !IsUsableFileName(to)) return tMoveResult::NotCopied;
    const std::string source(from);
    struct stat src{}, dst{};
    if (::lstat(source.c_str(), &src) != 0) return tMoveResult::NotCopied;
    if (S_ISREG(src.st_mode)) {
        std::string target;
        if (!ResolveTarget(to, target)) return tMoveResult::NotCopied;
        bool exists = ::stat(target.c_str(), &dst) == 0;
        if (exists && (!S_ISREG(dst.st_mode) || (src.st_dev == dst.st_dev && src.st_ino == dst.st_ino)))
            return tMoveResult::NotCopied;
        if (::rename(source.c_str(), target.c_str()) == 0) {
            SyncDirectory(DirectoryOf(target));
            return tMoveResult::Moved;
        }
    } else if (!S_ISLNK(src.st_mode)) {
        return tMoveResult::NotCopied;
    }
    if (!CopyRegularFile(from, to, true)) return tMoveResult::NotCopied;
    return ::unlink(source.c_str()) == 0 ? tMoveResult::Moved : tMoveResult::NotDeleted;
}

bool DeleteFile(std::string_view path) {
    if (SandboxOn()) return false;
    return IsUsableFileName(path) && ::unlink(std::string(path).c_str()) == 0;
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

tLineReader::tLineReader(int fd) : fFd(fd) {}

tLineReader::~tLineReader() { ::close(fFd); }

// A line ends at CR, LF or character 26, and the LF of a CR LF is skipped;
// the last line counts even without a line end.
// The characters up to a line end are taken as one run.
bool tLineReader::Next(std::string& line) {
    std::string_view view;
    const bool got = Next(view);
    line.assign(view);
    return got;
}

bool tLineReader::Next(std::string_view& line) {
    // The usual case: the line and its end lie in the block read, and the
    // line is shown where it lies.
    std::size_t pos = fPos;
    if (fAfterCR && pos < fLen && fBuf[pos] == '\n') ++pos;
    if (pos < fLen) {
        const std::size_t end = pos + LineEndOffset(fBuf.get() + pos, fLen - pos);
        if (end < fLen) {
            std::size_t last = end;
            while (last > pos && fBuf[last - 1] == ' ') --last;
            fLength = last - pos;
            fRead = end - pos;
            line = std::string_view(fBuf.get() + pos, std::min(end - pos, kMaxLineLen));
            fAfterCR = fBuf[end] == '\r';
            fPos = end + 1;
            return true;
        }
    }
    // Otherwise the line is gathered in fLine across the reads.
    fLine.clear();
    line = {};
    fLength = 0;
    fRead = 0;
    bool haveText = false;
    for (;;) {
        if (fPos == fLen && !Fill()) {
            line = fLine;
            return haveText && !fFailed;
        }
        if (fAfterCR) {
            fAfterCR = false;
            if (fBuf[fPos] == '\n') {
                ++fPos;
                continue;
            }
        }
        const std::size_t end = fPos + LineEndOffset(fBuf.get() + fPos, fLen - fPos);
        if (end > fPos) {
            haveText = true;
            const std::size_t room = kMaxLineLen - std::min(fLine.size(), kMaxLineLen);
            fLine.append(fBuf.get() + fPos, std::min(room, end - fPos));
            fRead += end - fPos;
            std::size_t last = end;
            while (last > fPos && fBuf[last - 1] == ' ') --last;
            if (last > fPos) fLength = fRead - (end - last);
            fPos = end;
        }
        if (fPos < fLen) {  // the line end
            fAfterCR = fBuf[fPos++] == '\r';
            line = fLine;
            return true;
        }
    }
}

// Reads the next block; false at the end of the file or after a fault.
bool tLineReader::Fill() {
    if (fEnd) return false;
    if (!fBuf) fBuf.reset(new char[kChunk]);
    ssize_t got = ReadSome(fFd, fBuf.get(), kChunk);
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
    tReplacement out;
    return out.Begin(path) && WriteAll(out.Fd(), text.data(), text.size()) && out.Commit();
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
    auto replace = std::make_unique<tReplacement>();
    if (!replace->Begin(path)) return nullptr;
    return std::unique_ptr<TFileStream>(new TFileStream(std::move(replace)));
}

TFileStream::TFileStream(int fd) : fFd(fd) {}

TFileStream::TFileStream(std::unique_ptr<tReplacement> replace) : fFd(replace->Fd()), fReplace(std::move(replace)) {}

// A created stream that was never closed is dropped: its target stays.
TFileStream::~TFileStream() {
    if (fReplace) {
        fReplace->Abort();
        fReplace.reset();
        fFd = -1;
    }
    Close();
}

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
    if (fReplace) {
        // The replacement owns the descriptor and closes it either way.
        bool ok = fFd >= 0 && !fFailed && fReplace->Commit();
        fReplace->Abort();
        fReplace.reset();
        fFd = -1;
        return ok;
    }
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
