// Runs the transcript tests: each file in the transcripts directory is one
// session as the user saw it. The typed lines are fed to the interpreter in
// transcript mode and the whole output is compared byte for byte.
//
// File format, line by line:
//   > text          typed at the prompt: input "text", output "> text"
//   >               (alone) a prompt with nothing typed (the end of input)
//   #< text         input only (INPUT fields, over-long lines)
//   #> text         output only
//   #2> text        written to standard error (which is otherwise empty)
//   ## text         a comment
//   #: args A B     command-line arguments (split at blanks)
//   #: env K=V      an environment variable for the run
//   #: exit N       the expected exit code (default 0)
//   #: setup CMD    a shell command run in the session's directory first
//   #: file NAME    a file written before the run; its lines follow, up to
//                   "#: end" (lines end in LF; "#: crlf-file" uses CR LF)
//   #: check-file NAME   the file's content after the run (CR LF read as LF)
//   #: check-log    PELKO.LOG after the run, each line without its time stamp
//   #: no-file NAME      the file must not exist after the run
//   #: fsize-limit N     the interpreter may write files of at most N bytes
//                        (RLIMIT_FSIZE: a full disk without privileges)
//   #: exec NAME    runs the session's file NAME itself (made executable, so
//                   the system reads its "#!" line) instead of the
//                   interpreter, with the interpreter's directory first in PATH
//   #: close-output standard output is closed before the run (a reader that
//                   went away)
//   #: stdout PATH  standard output is the file PATH (/dev/full, say), or
//                   with "closed" no descriptor at all; nothing is read from it
//   anything else   output
// {DIR} stands for the session's directory and {BIN} for the directory of
// the interpreter, in arguments, environment values, file contents and
// expected text; {NUL} stands for a zero byte.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "line_diff.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kTimeoutSeconds = 60;

struct FileBlock {
    std::string name;
    std::string content;
    bool crlf = false;
};

struct Transcript {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::vector<std::string> setup;
    std::vector<FileBlock> files;
    std::vector<FileBlock> checks;
    std::vector<std::string> absent;
    bool check_log = false;
    std::string log_expected;
    int exit_code = 0;
    long long fsize_limit = -1;
    std::string exec;
    bool close_output = false;
    std::string stdout_target;
    std::string input;
    std::string output;
    std::string error_output;
};

std::string ReadWholeFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
        s.replace(pos, from.size(), to);
    return s;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

Transcript Parse(const std::string& text) {
    Transcript t;
    std::vector<std::string> lines = SplitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind("#:", 0) == 0) {
            std::string rest = line.substr(2);
            rest.erase(0, rest.find_first_not_of(' '));
            std::string word = rest.substr(0, rest.find(' '));
            std::string arg = rest.size() > word.size() ? rest.substr(word.size() + 1) : "";
            if (word == "args") {
                std::istringstream ss(arg);
                for (std::string a; ss >> a;) t.args.push_back(a);
            } else if (word == "env") {
                t.env.push_back(arg);
            } else if (word == "exit") {
                t.exit_code = std::stoi(arg);
            } else if (word == "setup") {
                t.setup.push_back(arg);
            } else if (word == "no-file") {
                t.absent.push_back(arg);
            } else if (word == "fsize-limit") {
                t.fsize_limit = std::stoll(arg);
            } else if (word == "exec") {
                t.exec = arg;
            } else if (word == "close-output") {
                t.close_output = true;
            } else if (word == "stdout") {
                t.stdout_target = arg;
            } else if (word == "file" || word == "crlf-file" || word == "check-file" || word == "check-log") {
                FileBlock block{arg, "", word == "crlf-file"};
                for (++i; i < lines.size() && lines[i] != "#: end"; ++i)
                    block.content += lines[i] + (block.crlf ? "\r\n" : "\n");
                if (word == "check-log") {
                    t.check_log = true;
                    t.log_expected = block.content;
                } else if (word == "check-file") {
                    t.checks.push_back(block);
                } else {
                    t.files.push_back(block);
                }
            } else {
                ADD_FAILURE() << "unknown directive: " << line;
            }
        } else if (line.rfind("##", 0) == 0) {
            continue;
        } else if (line.rfind("#<", 0) == 0) {
            std::string in = line.substr(2);
            if (!in.empty() && in[0] == ' ') in.erase(0, 1);
            t.input += in + "\n";
        } else if (line.rfind("#>", 0) == 0) {
            std::string out = line.substr(2);
            if (!out.empty() && out[0] == ' ') out.erase(0, 1);
            t.output += out + "\n";
        } else if (line.rfind("#2>", 0) == 0) {
            std::string out = line.substr(3);
            if (!out.empty() && out[0] == ' ') out.erase(0, 1);
            t.error_output += out + "\n";
        } else if (line.rfind("> ", 0) == 0 && line.size() > 2) {
            t.input += line.substr(2) + "\n";
            t.output += line + "\n";
        } else {
            t.output += line + "\n";
        }
    }
    return t;
}

struct RunResult {
    std::string out;
    std::string err;
    int exit_code = -1;
    bool timed_out = false;
};

// Starts `program` (the interpreter or a session's "#!" file) in `dir`,
// feeds it `input`, collects what it writes.
RunResult RunInterpreter(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env_add, const std::string& input, const std::string& dir,
                         bool close_output, const std::string& stdout_target, long long fsize_limit) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) return {};

    std::vector<std::string> env_store;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        std::string key = kv.substr(0, kv.find('='));
        // Each session decides its own language, terminal and help address.
        if (key == "LANG" || key.rfind("LC_", 0) == 0 || key == "TERM" || key == "BROWSER" ||
            key == "PELKO_HELP_URL" || key == "NO_COLOR")
            continue;
        // A "#!" file finds the interpreter under test first.
        if (key == "PATH" && program != PELKO_BINARY)
            kv = "PATH=" + fs::path(PELKO_BINARY).parent_path().string() + ":" + kv.substr(5);
        env_store.push_back(kv);
    }
    for (const auto& kv : env_add) env_store.push_back(kv);
    std::vector<char*> envp;
    for (auto& s : env_store) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> argv_store{program};
    argv_store.insert(argv_store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argv_store) argv.push_back(s.data());
    argv.push_back(nullptr);

    // No reader from the start: the first write to standard output fails.
    if (close_output) {
        close(out_pipe[0]);
        out_pipe[0] = -1;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
        if (fd >= 0) posix_spawn_file_actions_addclose(&fa, fd);
    if (stdout_target == "closed")
        posix_spawn_file_actions_addclose(&fa, 1);
    else if (!stdout_target.empty())
        posix_spawn_file_actions_addopen(&fa, 1, stdout_target.c_str(), O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());

    pid_t pid = 0;
    RunResult r;
    // The child inherits the limit; this process has it only around the spawn.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    if (fsize_limit >= 0) {
        rlimit limited = saved;
        limited.rlim_cur = static_cast<rlim_t>(fsize_limit);
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
    if (fsize_limit >= 0) setrlimit(RLIMIT_FSIZE, &saved);
    posix_spawn_file_actions_destroy(&fa);
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) {
        close(in_pipe[1]);
        if (out_pipe[0] >= 0) close(out_pipe[0]);
        close(err_pipe[0]);
        return r;
    }
    bool out_open = out_pipe[0] >= 0, err_open = true;

    signal(SIGPIPE, SIG_IGN);
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
    std::size_t written = 0;
    int in_fd = in_pipe[1];
    if (input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds);
    char buf[65536];
    while (out_open || err_open) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            r.timed_out = true;
            break;
        }
        pollfd fds[3];
        int n = 0;
        if (out_open) fds[n++] = {out_pipe[0], POLLIN, 0};
        if (err_open) fds[n++] = {err_pipe[0], POLLIN, 0};
        if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
        if (poll(fds, n, 200) < 0) continue;
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == in_fd) {
                ssize_t w = write(in_fd, input.data() + written, input.size() - written);
                if (w > 0) written += static_cast<std::size_t>(w);
                if (w < 0 && errno != EAGAIN) written = input.size();
                if (written >= input.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            bool is_out = fds[i].fd == out_pipe[0];
            if (got <= 0) {
                (is_out ? out_open : err_open) = false;
            } else {
                (is_out ? r.out : r.err).append(buf, static_cast<std::size_t>(got));
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    if (out_pipe[0] >= 0) close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) r.exit_code = 128 + WTERMSIG(status);
    return r;
}

std::string StripLogStamps(const std::string& log) {
    static const std::regex stamp(R"(^\d+\.\d+\.\d+ \d+:\d+:\d+\.\d*: )");
    std::string out;
    std::istringstream ss(log);
    for (std::string line; std::getline(ss, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out += std::regex_replace(line, stamp, "", std::regex_constants::format_first_only) + "\n";
    }
    return out;
}

std::vector<std::string> TranscriptFiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(TRANSCRIPT_DIR))
        if (entry.path().extension() == ".txt") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// PELKO_TRANSCRIPT_SKIPS names a file of sessions a build cannot run, one
// "name: reason" a line ("#" starts a comment); the reason for `name`, or
// empty when it runs.
std::string SkipReason(const std::string& name) {
    const char* list = std::getenv("PELKO_TRANSCRIPT_SKIPS");
    if (!list || !*list) return "";
    for (const std::string& line : SplitLines(ReadWholeFile(list))) {
        std::size_t colon = line.find(':');
        if (line.empty() || line[0] == '#' || colon == std::string::npos) continue;
        if (line.substr(0, colon) == name) return line.substr(line.find_first_not_of(' ', colon + 1));
    }
    return "";
}

class TranscriptTest : public testing::TestWithParam<std::string> {};

TEST_P(TranscriptTest, Session) {
    if (std::string reason = SkipReason(GetParam()); !reason.empty()) GTEST_SKIP() << reason;
    fs::path file = fs::path(TRANSCRIPT_DIR) / (GetParam() + ".txt");
    std::string dir_template = (fs::temp_directory_path() / "pelko-transcript-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir_template.data()), nullptr);
    const std::string dir = dir_template;
    const std::string bin = fs::path(PELKO_BINARY).parent_path().string();
    auto subst = [&](std::string s) {
        return ReplaceAll(ReplaceAll(ReplaceAll(std::move(s), "{DIR}", dir), "{BIN}", bin), "{NUL}", std::string(1, '\0'));
    };

    Transcript t = Parse(subst(ReadWholeFile(file)));
    for (const auto& f : t.files) {
        std::ofstream out(fs::path(dir) / f.name, std::ios::binary);
        out << f.content;
    }
    for (const auto& cmd : t.setup) {
        std::string full = "cd '" + dir + "' && " + cmd;
        ASSERT_EQ(std::system(full.c_str()), 0) << "setup failed: " << cmd;
    }

    std::string program = PELKO_BINARY;
    if (!t.exec.empty()) {
        program = (fs::path(dir) / t.exec).string();
        fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);
    }
    RunResult r =
        RunInterpreter(program, t.args, t.env, t.input, dir, t.close_output, t.stdout_target, t.fsize_limit);
    EXPECT_FALSE(r.timed_out) << "the session did not end within " << kTimeoutSeconds << " s";
    if (r.out != t.output) ADD_FAILURE() << line_diff::Report(t.output, r.out);
    EXPECT_EQ(r.err, t.error_output);
    EXPECT_EQ(r.exit_code, t.exit_code);
    for (const auto& c : t.checks) {
        fs::path p = fs::path(dir) / c.name;
        EXPECT_TRUE(fs::exists(p)) << c.name << " was not written";
        EXPECT_EQ(ReplaceAll(ReadWholeFile(p), "\r\n", "\n"), c.content) << "content of " << c.name;
    }
    for (const auto& name : t.absent) EXPECT_FALSE(fs::exists(fs::path(dir) / name)) << name << " exists";
    if (t.check_log) {
        EXPECT_EQ(StripLogStamps(ReadWholeFile(fs::path(dir) / "PELKO.LOG")), t.log_expected);
    }

    if (!HasFailure()) fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Transcripts, TranscriptTest, testing::ValuesIn(TranscriptFiles()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
