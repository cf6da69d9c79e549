// tLog: the trace log file. Each line is "stamp: text" with CR LF, appended
// by opening, writing and closing the file, so every line is on disk when
// Writeln returns. The file is never opened through a link; one that cannot
// be opened safely or written is silently ignored.
#include "platform/log.h"
#include "platform/fd_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "platform/files.h"
#include "platform/sandbox.h"
#include "platform/system.h"

namespace {

// The stamp is cut to this many characters: with two-digit month, day,
// hour, minute and second only the first digit of the milliseconds stays.
constexpr std::size_t kStampLen = 21;

// Two threads may log (the command channel and the main thread); never at
// the same moment in practice, but a line must never be torn.
std::mutex gLogMutex;

// "2024.2.5 9:3:7.45": year.month.day hour:minute:second.millisecond, each
// number without leading zeros.
std::string TimeStamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm tm{};
    localtime_r(&now.tv_sec, &tm);
    char buf[96];
    int n = std::snprintf(buf, sizeof buf, "%d.%d.%d %d:%d:%d.%d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                          tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
    std::string stamp(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    return stamp.substr(0, kStampLen);
}

// Opens the log for writing, never through a link: another user who can
// write the directory could plant PELKO.LOG as a symbolic or hard link to a
// file of ours. A FIFO or device is refused without waiting. -1 when the
// file cannot be opened so.
int OpenLog(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | flags, 0666);
    if (fd < 0) return -1;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Appends the bytes with one open, write, close; failures are ignored.
void AppendToFile(const std::string& path, const std::string& bytes) {
    int fd = OpenLog(path, O_APPEND);
    if (fd < 0) return;
    WriteAll(fd, bytes.data(), bytes.size());
    ::close(fd);
}

}  // namespace

// The name is upper-cased, gets ".LOG" unless it holds it already, and is
// made a full path against the current directory now.
tLog::tLog(std::string_view name) {
    std::string file = UpperCase(name);
    if (file.find(".LOG") == std::string::npos) file += ".LOG";
    if (SandboxOn()) return;  // no file name: Writeln writes nothing
    fFileName = ExpandFileName(file);
    // Emptied only once it is known to be our own plain file.
    int fd = OpenLog(fFileName, 0);
    if (fd >= 0) {
        int emptied = ftruncate(fd, 0);
        (void)emptied;  // a log that cannot be written is ignored
        ::close(fd);
    }
    Writeln("Log gestartet: " + fFileName);
}

tLog::~tLog() { Writeln("Log gestoppt: " + fFileName); }

void tLog::Writeln(std::string_view text) {
    if (fFileName.empty() || SandboxOn()) return;
    std::string line = TimeStamp();
    line += ": ";
    line += text;
    line += "\r\n";
    std::lock_guard<std::mutex> lock(gLogMutex);
    AppendToFile(fFileName, line);
}
