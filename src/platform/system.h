// Runtime services besides the console: system information, the exit code,
// sleeping, random numbers, the language table and small text helpers.
#pragma once

#include "platform/real.h"
#include <cstdint>
#include <string>
#include <string_view>

// The directory of the running executable, ending in "/".
std::string GetProgramDir();

// English name of the system language from the locale environment (first
// non-empty of LC_ALL, LC_MESSAGES, LANG): "German", "Dutch", ...; empty for
// C, POSIX or nothing.
std::string GetSystemLanguageName();

// The decimal separator of the system's numeric locale (LC_ALL, LC_NUMERIC,
// LANG) when that locale is installed, else '.'. Read once; the global C
// locale is never changed.
char GetDecimalSeparator();

enum tOSFamily : uint32_t { tOS_OS2 = 0, tOS_Win32 = 1, tOS_Other = 2 };
tOSFamily GetOSFamily();
// Where the platform is not the process's own system, its name for INFO (in
// a web page: the browser's platform); empty elsewhere.
std::string GetHostPlatformName();

// The message language: German, Dutch, Italian or Russian by name, English
// for anything else (also for "CORVID_NLS_DEFAULT").
void SetCurrentLanguageTable(std::string_view name);
std::string GetCurrentLanguage();
bool IsLanguageGerman();

// The process exit code (0 unless set).
void SetExitCode(int32_t code);
int32_t GetExitCode();

// Sleeps for ms milliseconds. Returns false when a Ctrl+C cut it short.
bool SysSleep(uint32_t ms);

// The random generator: seeded from the clock by Randomize.
void Randomize();
// A whole number from 0 to (n mod 65536) - 1; 0 when that is 0.
uint32_t Random(uint32_t n);
// A uniformly distributed number in [0, 1) in steps of at most 1e-6.
tReal RandomUnit();

// Text helpers. Only a-z / A-Z change case.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// Drops leading and trailing characters with codes below 33.
std::string Trim(std::string_view s);
// Splits at the first `sep`: before and after; without it: all and empty.
void Split(std::string_view s, char sep, std::string& before, std::string& after);

// Local date and time as "yyyymmdd" and "hhnnss".
std::string NowDateText();
std::string NowTimeText();

// The value of an environment variable, empty when it is not set.
std::string EnvironmentValue(const char* name);

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that the
// process was started without, so that no file, pipe or socket the
// interpreter opens later takes their place (and is then read as input or
// written as output). A closed input thus reads as the end of input. Call
// first thing in main, before anything opens a descriptor.
void OpenClosedStandardDescriptors();
// True when the process was started with that standard descriptor closed
// (known once OpenClosedStandardDescriptors has run).
bool StandardInputWasClosed();
bool StandardOutputWasClosed();

// A reserve of memory kept for reporting that memory ran out: released
// just before the report is made (which needs a little memory itself) and
// taken again after it, when there is room for it by then.
void ReleaseMemoryReserve();
void RenewMemoryReserve();
// How often memory has run out so far (each release of the reserve counts
// once): a load compares it before and after a line to stop at the first
// line that could not be handled.
uint64_t MemoryShortages();
