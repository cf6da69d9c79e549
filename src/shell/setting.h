// tcSetting: the interpreter's fixed limits and the settings file, which is
// opened for reading when it exists and never created or written.
#pragma once

#include <cstdint>
#include <string>

class tcSetting {
public:
    tcSetting();
    ~tcSetting();

    std::string getIniFileName() const { return fIniFileName; }

    // Lines the stored program may hold.
    uint32_t fMaxProgramLines = 10000;
    // Highest line number LIST covers by default.
    int32_t fMaxProgramLineNr = 65000;

private:
    std::string fIniFileName;
};

extern tcSetting* gSetting;
