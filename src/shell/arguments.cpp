// The command line as the interpreter reads it: the option letters, the long
// options, the usage of --help, and a note for every argument that is read
// and has no effect (so a typo does not pass for a session without a program).
#include "shell/arguments.h"

#include "platform/files.h"
#include "platform/system.h"

namespace {

// Classifies the words of argv without acting on them: callers get back indexes, views or note
// texts, and nothing is printed or kept between calls. ReadOptionArg splits a single word, and the
// note builders branch on the letter it returns. ScriptOptionIndex sets the boundary that
// ExitingLongOption and IgnoredArgumentNotes respect, since words from --script onward are not
// options. IgnoredArgumentNotes then picks the script or the interactive rules for each word
// before that boundary, and adds the check of the start-up file for interactive starts.
constexpr std::string_view kScriptOption = "--script";

// The adjacent literals join with nothing between them, so each must carry its own \n.
constexpr std::string_view kUsage =
    "Usage: pelko [OPTION]...\n"
    "  or:  pelko [-G=ON] [-S] --script FILE [ARGUMENT]...\n"
    "  or:  pelko --check FILE...\n"
    "An interactive interpreter for a line-numbered BASIC dialect.\n"
    "\n"
    "  -L=FILE        load the program FILE at start-up (.bas as text,\n"
    "                 .pkbb as binary; other names are not loaded)\n"
    "  -R=FILE        load FILE as -L does, then run it\n"
    "  -S             silent: write nothing to the screen (input is still read)\n"
    "  -G=ON          write the trace log PELKO.LOG in the current directory\n"
    "  -P             take lines from other programs of the same user through\n"
    "                 the socket PELKO_CMD in $XDG_RUNTIME_DIR (or /tmp/pelko-UID)\n"
    "  -H             show the interpreter's own help screen and end\n"
    "  -W             check each line as it is stored (typed, loaded or sent)\n"
    "                 and show its findings as warnings, as CHECK does\n"
    "  --script FILE  run FILE as a script: standard output holds only what it\n"
    "                 writes, reports go to standard error (FILE - reads the\n"
    "                 program from standard input); later arguments are the\n"
    "                 script's own\n"
    "  --check FILE...\n"
    "                 check program files without running anything: a line\n"
    "                 FILE:LINE:COLUMN: warning: ... for each finding\n"
    "  --help         show this usage and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "An option may begin with / instead of -, and only its first letter counts\n"
    "(-Run=x.bas is -R=x.bas).\n"
    "\n"
    "Exit status: 0, or what BYE n set (BYE 3 gives 253). A script also ends\n"
    "with 1 after an error and with 2 when its file cannot be loaded. --check\n"
    "ends with 0 without findings, 1 with findings, 2 when a file cannot be read\n"
    "or the findings cannot be written.\n"
    "\n"
    "The manual page (man pelko) and the help page that HELP opens say more.\n";

bool IsProgramFileName(std::string_view name) {
    // Lower-casing first lets GAME.BAS count as a program file.
    std::string ext = LowerCase(ExtractFileExt(name));
    return ext == ".bas" || ext == ".pkbb";
}

std::string Quoted(std::string_view arg) { return "'" + std::string(arg) + "'"; }

std::string IgnoringNote(std::string_view arg, std::string_view why) {
    return "pelko: ignoring " + Quoted(arg) + " (" + std::string(why) + ")";
}

// A program's name given without an option (or after "/" read as one).
std::string RunHint(std::string_view arg) {
    return IgnoringNote(arg, "to run it: pelko -R=" + std::string(arg) + ", or pelko --script " + std::string(arg));
}

// The note for one argument of an interactive start; empty when it has its effect.
std::string InteractiveNote(std::string_view arg) {
    tOptionArg opt = ReadOptionArg(arg);
    // A letter without a case here is reported as unknown, so a new option needs its own entry.
    // Case matters: -l is unknown, while help takes both H and h.
    switch (opt.Letter) {
        case 0:
            if (IsProgramFileName(arg)) return RunHint(arg);
            // Reached with a dash or slash when nothing stands before the "=", as in "-" or "-=x",
            // where no letter can be read.
            if (arg.starts_with('-') || arg.starts_with('/')) return IgnoringNote(arg, "unknown option; see pelko --help");
            return IgnoringNote(arg, "options begin with - or /; see pelko --help");
        case 'G':
            // The comparison is exact: -G, -G= and -G=on all get the note.
            return opt.Value == "ON" ? "" : IgnoringNote(arg, "the trace log is switched on by -G=ON");
        case 'L':
        case 'R':
            // Both -R and -R= end up here with an empty value. A name with the wrong extension
            // passes and is left to StartupFileNote.
            if (!opt.Value.empty()) return "";
            return "pelko: " + Quoted(arg) + " names no file (to name one: -" + std::string(1, opt.Letter) +
                   "=prog.bas)";
        case 'H':
        case 'h':
        case '?':
        case 'P':
        case 'S':
        case 'W':
            return "";
        default:
            // A path such as /tmp/x.bas reads as option letter t, so the extension is tested
            // before the word is called an unknown option.
            if (IsProgramFileName(arg)) return RunHint(arg);
            return IgnoringNote(arg, "unknown option; see pelko --help");
    }
}

// The note for one option before a script's name: only -G and -S count there.
std::string ScriptNote(std::string_view arg) {
    tOptionArg opt = ReadOptionArg(arg);
    switch (opt.Letter) {
        case 'H':
        case 'h':
        case '?':
        case 'L':
        case 'P':
        case 'R':
        case 'W':
            return IgnoringNote(arg, "not used with --script");
        default:
            // -G still has its value checked here, and words that are no options get the same
            // notes as in an interactive start.
            return InteractiveNote(arg);
    }
}

// The start-up file is the value of the last -L or -R; one that is neither
// .bas nor .pkbb is not loaded (and not run). The help option loads nothing
// anyway.
std::string StartupFileNote(int argc, char** argv) {
    std::string file;
    for (int i = 0; i < argc; ++i) {
        tOptionArg opt = ReadOptionArg(argv[i]);
        if (opt.Letter == 'H' || opt.Letter == 'h' || opt.Letter == '?') return "";
        // An empty value overwrites too: -L=a.txt -R leaves file empty, so a.txt gets no note and
        // InteractiveNote covers the bare -R.
        if (opt.Letter == 'L' || opt.Letter == 'R') file = opt.Value;
    }
    if (file.empty() || IsProgramFileName(file)) return "";
    return IgnoringNote(file, "not loaded: a program file ends in .bas or .pkbb");
}

bool SilentAmong(int argc, char** argv) {
    for (int i = 0; i < argc; ++i)
        if (ReadOptionArg(argv[i]).Letter == 'S') return true;
    return false;
}

}  // namespace

tOptionArg ReadOptionArg(std::string_view arg) {
    tOptionArg opt;
    std::string cmd;
    Split(arg, '=', cmd, opt.Value);
    opt.HasValue = arg.find('=') != std::string_view::npos;
    // The letter comes from the part before "=", so "-=x" yields 0 and not '='. Long options yield
    // '-', which no case handles.
    if (cmd.size() >= 2 && (cmd[0] == '-' || cmd[0] == '/')) opt.Letter = cmd[1];
    return opt;
}

int ScriptOptionIndex(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        std::string_view word = argv[i];
        // The "=" in the prefix keeps a longer word such as --scripts from matching.
        if (word == kScriptOption || word.starts_with("--script=")) return i;
    }
    return -1;
}

std::string_view ExitingLongOption(int argc, char** argv) {
    const int script = ScriptOptionIndex(argc, argv);
    // Index 0 is a valid find and means no options at all. With -G=ON --script a.bas --help the
    // index is 1, so --help goes to the script.
    const int options = script >= 0 ? script : argc;
    for (int i = 0; i < options; ++i) {
        std::string_view word = argv[i];
        // The returned view points into argv and stays valid only as long as that does.
        if (word == "--help" || word == "--version") return word;
    }
    return {};
}

std::vector<std::string> IgnoredArgumentNotes(int argc, char** argv) {
    std::vector<std::string> notes;
    const int script = ScriptOptionIndex(argc, argv);
    const int options = script >= 0 ? script : argc;
    // Tested before any note is built, so -S silences words on either side of it; an -S after
    // --script does not count.
    if (SilentAmong(options, argv)) return notes;
    for (int i = 0; i < options; ++i) {
        std::string note = script >= 0 ? ScriptNote(argv[i]) : InteractiveNote(argv[i]);
        if (!note.empty()) notes.push_back(std::move(note));
    }
    // With a script, ScriptNote has already reported any -L or -R as not used, so a second note on
    // its file would be redundant.
    if (script < 0) {
        std::string note = StartupFileNote(argc, argv);
        if (!note.empty()) notes.push_back(std::move(note));
    }
    return notes;
}

std::string_view UsageText() { return kUsage; }
