// The checker's uses in the shell: CHECK [range] at the prompt and through
// the channel, "pelko --check FILE...", the warnings of -W for each stored
// line, and LOAD's warning for a line it had to cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Carries out `line` when it is CHECK alone or followed by a blank and a
// range as LIST takes it; false (nothing done) for every other line.
bool TakeOverCheck(std::string_view line);

// The index among the arguments of "--check"; -1 when there is none.
int CheckOptionIndex(int argc, char** argv);

// Checks the files named after "--check" without running anything: one
// line "FILE:N:COL: warning: sentence" per finding on standard output.
// Status 0 without findings, 1 with findings, 2 when a file cannot be read.
int CheckFiles(int argc, char** argv);

// Shows the findings of stored line nr as warnings (-W).
void WarnFindings(int32_t nr, std::string_view textScan);

// LOAD's warning for a file line that was cut (nr 0: a line without a
// number, named by its first characters); `length`: its length in the file.
void WarnCutLine(int32_t nr, std::string_view text, std::size_t length);
