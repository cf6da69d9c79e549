// File services: names, existence, copy, move, delete, text files as lists
// of lines, byte streams and directory listing. Reading takes regular files
// only; every write goes to a temporary file that replaces the target only
// once all of it is on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// An absolute, normalised path made against the current directory; empty
// when that is impossible.
std::string ExpandFileName(std::string_view name);
// The absolute name of the file the system finds for `name`: made absolute
// against the current directory, "." and empty parts dropped, and each ".."
// taken from the real directory that what stands before it leads to (after
// a symbolic link to a directory, the parent of the link's target, not the
// directory that holds the link). A ".." the system could not take (what
// stands before it is missing or no directory) is kept, with the rest of the
// name as written, so that the name still names nothing. The other parts,
// links included, stay as written. Empty when the current directory is
// unknown or a link before a ".." is one not to be followed (see
// MayFollowLink).
std::string SystemFileName(std::string_view name);
// True when the last part of a name is empty, "." or "..": the name is
// that of a directory itself ("/", "dir/", ".", "x/..").
bool NamesDirectoryItself(std::string_view name);
// Whether a symbolic link may be followed when a name is resolved here
// rather than by the system: as the system's protection of links in shared
// directories has it, only when the link belongs to this user, or its
// directory is not both sticky and writable by all (/tmp), or the link's
// owner is the directory's owner. A link planted in /tmp by another user is
// thus never followed to one of our files.
bool MayFollowLink(std::string_view link);
// Hands a temporary file being written to the exit paths: a signal that
// ends the process (SIGTERM, SIGHUP, ...) removes it. The ticket returned
// goes to ForgetOnExit once the file is in place or gone; -1 when no more
// can be kept (the file is then left to the normal paths alone).
int RemoveOnExit(const std::string& path);
void ForgetOnExit(int ticket);
// True for existing files and directories.
bool FileExists(std::string_view path);
bool IsDirectory(std::string_view path);
// The text from the last "." of the last path component on; empty without one.
std::string ExtractFileExt(std::string_view path);
// True for a name the system can take as it is: not empty and without a
// NUL byte (the system would read such a name only up to the NUL).
bool IsUsableFileName(std::string_view path);
// Writes (SaveToFile, a created TFileStream, CopyFile, MoveFile) follow a
// symbolic link at the target's name to the file it names, each link of a
// chain only where MayFollowLink allows; where it does not, nothing is
// written and the write fails.
// Copies a regular file (replacing an existing target); the copy gets the
// source's permission bits. A Ctrl+C stops it. True on success; on failure
// the target is as it was.
bool CopyFile(std::string_view from, std::string_view to);
// What MoveFile did.
enum class tMoveResult { Moved, NotCopied, NotDeleted };
// Renames within one file system; elsewhere copies (keeping mode, owner
// where allowed, and times) and then deletes the source. NotDeleted: the
// copy is in place but the source could not be deleted.
tMoveResult MoveFile(std::string_view from, std::string_view to);
bool DeleteFile(std::string_view path);

// Reads a text file into lines: a line ends at CR LF, LF, CR or character 26,
// and keeps at most 255 characters (the rest of that line is dropped).
// Returns false when the file cannot be read.
bool LoadFromFile(std::string_view path, std::vector<std::string>& lines);
// Reads a text file one line at a time, with the line ends and the cut of
// LoadFromFile, so that only the current line is ever held in memory.
class tLineReader {
public:
    // Null when the file cannot be opened for reading (a directory neither).
    static std::unique_ptr<tLineReader> Open(std::string_view path);
    ~tLineReader();
    tLineReader(const tLineReader&) = delete;
    tLineReader& operator=(const tLineReader&) = delete;
    // The next line; false at the end of the file or after a read fault.
    bool Next(std::string& line);
    // The same without a copy: `line` shows the reader's own bytes, valid
    // until the next call.
    bool Next(std::string_view& line);
    // True after a read fault reported by the system.
    bool Failed() const { return fFailed; }
    // The length the last line has in the file, up to its last character
    // that is not a blank (blanks at its end say nothing: dropping them
    // cuts nothing); Next keeps at most 255 characters of it.
    std::size_t Length() const { return fLength; }

private:
    explicit tLineReader(int fd);
    bool Fill();
    int fFd;
    // Taken at the first read and not cleared: only what a read fills is
    // ever touched, and a file opened but never read costs no buffer.
    std::unique_ptr<char[]> fBuf;
    std::size_t fPos = 0;
    std::size_t fLen = 0;
    bool fAfterCR = false;
    bool fEnd = false;
    bool fFailed = false;
    std::size_t fLength = 0;  // up to the last character that is not a blank
    std::size_t fRead = 0;    // all of the line so far
    std::string fLine;        // a line that spans reads, gathered
};
// Writes the lines, each ending in CR LF, replacing the file. False on
// failure, and the file is then as it was.
bool SaveToFile(std::string_view path, const std::vector<std::string>& lines);

// Names of the regular files in a directory (not sorted). False when the
// directory cannot be read.
bool ListDirectory(std::string_view dir, std::vector<std::string>& names);
// The current directory.
std::string GetCurrentDir();

// A byte stream. Reads and writes report how many bytes they moved.
class tStream {
public:
    virtual ~tStream() = default;
    virtual std::size_t Read(void* buf, std::size_t n) = 0;
    virtual std::size_t Write(const void* buf, std::size_t n) = 0;
    virtual bool Seek(int64_t pos) = 0;
    virtual int64_t Position() const = 0;
    // True after a read or write fault reported by the system.
    virtual bool Failed() const = 0;
};

class tReplacement;

// A stream over a file. Open returns null when the file cannot be opened.
// A created stream writes to a temporary file: Close puts it in place of
// the target when every write succeeded; otherwise (and when the stream is
// destroyed without Close) the target stays as it was.
class TFileStream : public tStream {
public:
    static std::unique_ptr<TFileStream> OpenRead(std::string_view path);
    static std::unique_ptr<TFileStream> Create(std::string_view path);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;
    std::size_t Read(void* buf, std::size_t n) override;
    std::size_t Write(const void* buf, std::size_t n) override;
    bool Seek(int64_t pos) override;
    int64_t Position() const override;
    bool Failed() const override { return fFailed; }
    // Closes the file; false when the final write-out failed.
    bool Close();

private:
    explicit TFileStream(int fd);
    explicit TFileStream(std::unique_ptr<tReplacement> replace);
    int fFd = -1;
    bool fFailed = false;
    std::unique_ptr<tReplacement> fReplace;  // set for created streams
};

// A stream over bytes in memory (tests, and whole-file reads).
class tMemoryStream : public tStream {
public:
    tMemoryStream() = default;
    explicit tMemoryStream(std::string bytes) : fBytes(std::move(bytes)) {}
    std::size_t Read(void* buf, std::size_t n) override;
    std::size_t Write(const void* buf, std::size_t n) override;
    bool Seek(int64_t pos) override;
    int64_t Position() const override { return fPos; }
    bool Failed() const override { return false; }
    const std::string& Bytes() const { return fBytes; }

private:
    std::string fBytes;
    int64_t fPos = 0;
};
