// The settings object: fixed limits, and the settings file Pelko.ini in the
// program's directory, opened for reading when present and closed again.
#include "shell/setting.h"

#include "platform/files.h"
#include "platform/system.h"

tcSetting* gSetting = nullptr;

tcSetting::tcSetting() : fIniFileName(GetProgramDir() + "Pelko" + ".ini") {
    // No key is read: opening and closing is all the file is used for.
    // (A line reader takes no buffer until it reads, and a file stream
    // would set up the stream library's locale for nothing.)
    tLineReader::Open(fIniFileName);
}

tcSetting::~tcSetting() = default;
