// A program's source read whole before any of it is used: a regular file, a
// pipe, a FIFO, a process substitution ("/dev/fd/63") or standard input,
// with a bound on its size, and split into lines as LOAD splits them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class tSourceRead { sr_Read, sr_NotFound, sr_Unreadable, sr_TooLarge };

// The name that stands for standard input.
constexpr std::string_view kStdInName = "-";

// Reads all of `path` (standard input for "-") into `text`, at most `limit`
// bytes: a source that holds more gives sr_TooLarge and is not read on.
// Opening a FIFO waits for its writer, as any reader of one does.
tSourceRead ReadSourceText(std::string_view path, std::size_t limit, std::string& text);

// The lines of a source: a line ends at CR, LF or character 26, the LF of a
// CR LF belongs to the CR, and the last line counts without a line end.
std::vector<std::string> SplitSourceLines(std::string_view text);
// The same lines as views into `text`.
std::vector<std::string_view> SplitSourceLineViews(std::string_view text);

// The offset of the first line end (CR, LF or character 26) among the n
// bytes at p, or n.
std::size_t LineEndOffset(const char* p, std::size_t n);
