// tLog: the trace log file. Every line is appended with open, write, close,
// so it is on disk when Writeln returns; a log that cannot be written is
// ignored.
#pragma once

#include <string>
#include <string_view>

class tLog {
public:
    // Name "Pelko" gives PELKO.LOG in the current directory, created empty.
    explicit tLog(std::string_view name);
    ~tLog();  // writes the closing line
    tLog(const tLog&) = delete;
    tLog& operator=(const tLog&) = delete;

    void Writeln(std::string_view text);
    const std::string& FileName() const { return fFileName; }

private:
    std::string fFileName;
};
