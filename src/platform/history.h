// tHistoryFile: the prompt's history kept across sessions, as shells keep
// theirs: a private text file of the last lines entered, one per line,
// read at start-up and appended to after each line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class tHistoryFile {
public:
    // At most this many lines are kept in the file.
    static constexpr std::size_t kMaxEntries = 1000;

    // The file to use: $PELKO_HISTORY when set (empty: none), otherwise
    // $XDG_STATE_HOME/pelko/history, by default ~/.local/state/pelko/history.
    // Empty when there is to be no history file.
    static std::string DefaultPath();

    explicit tHistoryFile(std::string path) : fPath(std::move(path)) {}

    // The lines of the file, oldest first (consecutive repeats once); empty
    // when it cannot be read.
    std::vector<std::string> Load();
    // Adds a line unless it repeats the newest one; the file is created
    // (mode 0600, its directory 0700) when needed and cut to the newest
    // kMaxEntries lines. Faults are ignored: the history is a convenience.
    void Append(std::string_view line);

private:
    std::string fPath;
    std::string fLast;       // the newest line, read or added
    std::size_t fCount = 0;  // lines in the file as far as we know
};
