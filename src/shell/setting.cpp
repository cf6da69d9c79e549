// The settings object: fixed limits, and the settings file Pelko.ini in the
// program's directory, opened for reading when present and closed again.
#include "shell/setting.h"

#include <fstream>

#include "platform/system.h"

tcSetting* gSetting = nullptr;

tcSetting::tcSetting() : fIniFileName(GetProgramDir() + "Pelko" + ".ini") {
    // No key is read: opening and closing is all the file is used for.
    std::ifstream ini(fIniFileName);
}

tcSetting::~tcSetting() = default;
