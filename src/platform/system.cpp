// Runtime services besides the console: where the program lives, the
// system's language and decimal separator (read from the environment, the
// global C locale is never touched), the exit code, sleeping, random numbers,
// the message language and the small text helpers.
#include "platform/real.h"
#include "platform/system.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>

#include "platform/sandbox.h"
#include "platform/screen.h"
#include "platform/signals.h"
#ifdef __EMSCRIPTEN__
#include "platform/web.h"
#endif

namespace {

// Language codes (ISO 639-1) and the English names the interpreter knows
// them by. Only German, Dutch, Italian and Russian select their own message
// table; the other names are still reported (INFO shows the system language).
struct LanguageRow {
    const char* code;
    const char* name;
};
constexpr std::array<LanguageRow, 30> kLanguages{{
    {"ar", "Arabic"},   {"cs", "Czech"},     {"da", "Danish"},    {"de", "German"},   {"el", "Greek"},
    {"en", "English"},  {"es", "Spanish"},   {"et", "Estonian"},  {"fi", "Finnish"},  {"fr", "French"},
    {"he", "Hebrew"},   {"hr", "Croatian"},  {"hu", "Hungarian"}, {"it", "Italian"},  {"ja", "Japanese"},
    {"ko", "Korean"},   {"lt", "Lithuanian"}, {"lv", "Latvian"},  {"nb", "Norwegian"}, {"nl", "Dutch"},
    {"no", "Norwegian"}, {"pl", "Polish"},   {"pt", "Portuguese"}, {"ro", "Romanian"}, {"ru", "Russian"},
    {"sk", "Slovak"},   {"sl", "Slovenian"}, {"sv", "Swedish"},   {"tr", "Turkish"},  {"zh", "Chinese"},
}};

// The message tables the interpreter has; anything else is English.
constexpr std::array<const char*, 4> kOwnTables{{"German", "Dutch", "Italian", "Russian"}};

std::string gCurrentLanguage = "English";
// Which of the standard descriptors 0, 1, 2 were closed at start.
bool gStdClosed[3] = {false, false, false};
std::atomic<int32_t> gExitCode{0};

// One generator for the whole process; Randomize re-seeds it. Seeding
// fills the generator's whole state (a few thousand steps), and most runs
// never draw a number: Randomize only notes its seed, and the first draw
// after it seeds the generator from that note. Both under gRandomMutex.
struct tPendingSeed {
    bool pending = false;
    uint64_t ticks = 0;
    uint64_t pid = 0;
};
tPendingSeed gPendingSeed;
std::mutex gRandomMutex;

std::mt19937_64& Generator() {
    static std::mt19937_64 generator{5489u};
    if (gPendingSeed.pending) {
        gPendingSeed.pending = false;
        std::seed_seq seed{gPendingSeed.ticks, gPendingSeed.ticks >> 32, gPendingSeed.pid};
        generator.seed(seed);
    }
    return generator;
}

// The first non-empty value among the given environment variables.
std::string FirstEnv(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* v = std::getenv(name);
        if (v && *v) return v;
    }
    return "";
}

// The language code of a locale name: "de_DE.UTF-8" gives "de".
std::string LanguageCode(const std::string& locale) {
    std::string code = locale.substr(0, locale.find_first_of("_.@"));
    return LowerCase(code);
}

char ReadDecimalSeparator() {
    std::string name = FirstEnv({"LC_ALL", "LC_NUMERIC", "LANG"});
    if (name.empty()) return '.';
    // The C locale and its UTF-8 form use "."; they need no locale loaded
    // (which reads the system's locale alias file).
    if (name == "C" || name == "POSIX" || name.starts_with("C.")) return '.';
    locale_t loc = newlocale(LC_NUMERIC_MASK, name.c_str(), static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return '.';
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    // A separator of more than one byte (some scripts) cannot be applied to
    // our one-byte number texts; "." stands in for it.
    char sep = (radix && radix[0] && !radix[1]) ? radix[0] : '.';
    freelocale(loc);
    return sep;
}

// The broken-down local time of now.
std::tm LocalNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// Decimal text of v with at least `width` digits.
std::string Digits(int v, int width) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    return s;
}

}  // namespace

// The directory of /proc/self/exe, ending in "/"; the current directory when
// the link cannot be read.
std::string GetProgramDir() {
#ifdef __EMSCRIPTEN__
    return WebProgramDir();
#endif
    std::array<char, 4096> buf{};
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    std::string path = n > 0 ? std::string(buf.data(), static_cast<std::size_t>(n)) : std::string();
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        char* cwd = getcwd(nullptr, 0);
        std::string dir = cwd ? cwd : "";
        std::free(cwd);
        return dir.empty() || dir.back() != '/' ? dir + "/" : dir;
    }
    return path.substr(0, slash + 1);
}

// Decided from the variables themselves, so it works where the locale is not
// installed.
std::string GetSystemLanguageName() {
    std::string locale = FirstEnv({"LC_ALL", "LC_MESSAGES", "LANG"});
    std::string code = LanguageCode(locale);
    for (const LanguageRow& row : kLanguages)
        if (code == row.code) return row.name;
    return "";
}

// Read once on first use.
char GetDecimalSeparator() {
    static const char sep = ReadDecimalSeparator();
    return sep;
}

tOSFamily GetOSFamily() { return tOS_Other; }

std::string GetHostPlatformName() {
#ifdef __EMSCRIPTEN__
    if (InWebPage()) return PagePlatformName();
#endif
    return "";
}

// Keeps the name of a table we have, else "English".
void SetCurrentLanguageTable(std::string_view name) {
    gCurrentLanguage = "English";
    for (const char* own : kOwnTables)
        if (name == own) gCurrentLanguage = own;
}

std::string GetCurrentLanguage() { return gCurrentLanguage; }

bool IsLanguageGerman() { return gCurrentLanguage == "German"; }

void SetExitCode(int32_t code) { gExitCode.store(code); }

int32_t GetExitCode() { return gExitCode.load(); }

// Sleeps in short slices so that a Ctrl+C ends the sleep within a few
// milliseconds. Pending screen output is shown first.
bool SysSleep(uint32_t ms) {
    if (SandboxOn()) return false;  // cut short at once, so a long PAUSE ends too
    constexpr uint32_t kSliceMs = 10;  // how late a Ctrl+C may be noticed
    if (gScreen) gScreen->Flush();
#ifdef __EMSCRIPTEN__
    if (InWebPage()) return PageSleep(ms);  // the page goes on meanwhile
#endif
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (InterruptPending()) return false;
        auto now = std::chrono::steady_clock::now();
        if (now >= end) return true;
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(end - now);
        auto slice = std::min<std::chrono::nanoseconds>(left, std::chrono::milliseconds(kSliceMs));
        timespec ts{static_cast<time_t>(slice.count() / 1000000000), static_cast<long>(slice.count() % 1000000000)};
        nanosleep(&ts, nullptr);
    }
}

void Randomize() {
    std::lock_guard<std::mutex> lock(gRandomMutex);
    auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    gPendingSeed = {true, static_cast<uint64_t>(ticks), static_cast<uint64_t>(getpid())};
}

uint32_t Random(uint32_t n) {
    uint32_t m = n % 65536u;
    if (m == 0) return 0;
    std::lock_guard<std::mutex> lock(gRandomMutex);
    return std::uniform_int_distribution<uint32_t>(0, m - 1)(Generator());
}

// 53 random bits scaled into [0, 1): steps of 2^-53.
tReal RandomUnit() {
    std::lock_guard<std::mutex> lock(gRandomMutex);
    uint64_t bits = Generator()() >> 11;
    return static_cast<tReal>(bits) / 9007199254740992.0L;
}

std::string UpperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string LowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string Trim(std::string_view s) {
    auto low = [](char c) { return static_cast<unsigned char>(c) < 33; };
    std::size_t b = 0, e = s.size();
    while (b < e && low(s[b])) ++b;
    while (e > b && low(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

void Split(std::string_view s, char sep, std::string& before, std::string& after) {
    std::size_t p = s.find(sep);
    if (p == std::string_view::npos) {
        before = std::string(s);
        after.clear();
        return;
    }
    before = std::string(s.substr(0, p));
    after = std::string(s.substr(p + 1));
}

std::string NowDateText() {
    std::tm tm = LocalNow();
    return Digits(tm.tm_year + 1900, 4) + Digits(tm.tm_mon + 1, 2) + Digits(tm.tm_mday, 2);
}

std::string NowTimeText() {
    std::tm tm = LocalNow();
    return Digits(tm.tm_hour, 2) + Digits(tm.tm_min, 2) + Digits(tm.tm_sec, 2);
}

std::string EnvironmentValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Descriptors are taken lowest first, so opening in the order 0, 1, 2 puts
// /dev/null exactly on the closed one.
void OpenClosedStandardDescriptors() {
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        gStdClosed[fd] = true;
        int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null > fd) {  // a lower one stayed closed: put it in its place
            dup2(null, fd);
            ::close(null);
        }
    }
}

bool StandardInputWasClosed() { return gStdClosed[0]; }

bool StandardOutputWasClosed() { return gStdClosed[1]; }

namespace {

// Enough for a report of any line and its trace log line, held in blocks
// of the size the allocator keeps in its own heap. Freed, the blocks stay
// there for the report's small strings; taken again after the report, they
// come from that same freed memory. One block of the whole size would be
// mapped on its own: once given back to the system, the heap cannot always
// grow into its room, and then the reserve could not be taken again.
// Taking a block writes only its header, so each block makes one page
// resident at once: a few blocks of 32 KB (well below the 128 KB from
// which the allocator maps a block on its own) keep that small.
constexpr std::size_t kMemoryReserveBlocks = 8;
constexpr std::size_t kMemoryReserveBlockBytes = 32 * 1024;
void* gMemoryReserve[kMemoryReserveBlocks] = {};

// Takes the blocks missing from the reserve, as many as memory allows.
void FillMemoryReserve() {
    for (void*& block : gMemoryReserve)
        if (!block && !(block = std::malloc(kMemoryReserveBlockBytes))) return;
}

// Filled before main, when memory cannot be short yet.
const bool gMemoryReserveFilled = (FillMemoryReserve(), true);

}  // namespace

namespace {
std::atomic<uint64_t> gMemoryShortages{0};
}  // namespace

void ReleaseMemoryReserve() {
    gMemoryShortages.fetch_add(1, std::memory_order_relaxed);
    for (void*& block : gMemoryReserve) {
        std::free(block);
        block = nullptr;
    }
}

void RenewMemoryReserve() { FillMemoryReserve(); }

uint64_t MemoryShortages() { return gMemoryShortages.load(std::memory_order_relaxed); }
