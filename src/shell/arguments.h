// The command line as the interpreter reads it: one argument split into its
// option letter and value, the long options (--help, --version, --script),
// and the notes for arguments that are read but have no effect.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One argument read as an option: "-" or "/", then the letter that selects
// it; the rest of the word up to the first "=" is not looked at.
struct tOptionArg {
    char Letter = 0;        // 0: not an option (no "-" or "/", or nothing after it)
    bool HasValue = false;  // the argument holds an "="
    std::string Value;      // the text after the first "="
};
tOptionArg ReadOptionArg(std::string_view arg);

// The index among the arguments (program name excluded) of "--script" or
// "--script=FILE"; -1 when there is none. The arguments after a script's
// name belong to the script and are not read as options.
int ScriptOptionIndex(int argc, char** argv);

// The long option that ends the process at once, looked for among the
// options (before a script's name): "--help" or "--version"; empty when
// there is neither. The first one given counts.
std::string_view ExitingLongOption(int argc, char** argv);

// One line for each argument (program name excluded) that is read but has
// no effect, for standard error before the screen starts: words that are no
// options, unknown letters, -G with a value other than ON, -L or -R without
// a file, a start-up file that is neither .bas nor .pkbb, and options that a
// script run does not use. None under -S; the arguments after a script's
// name are never looked at.
std::vector<std::string> IgnoredArgumentNotes(int argc, char** argv);

// The text "--help" writes: the usage with every option.
std::string_view UsageText();
