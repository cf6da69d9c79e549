// The console in transcript mode: the model is kept, and standard output
// receives exactly the text the screen would show, line by line, without a
// single control sequence. Input is read a line (or a byte) at a time.
#include <string>

#include "platform/screen_base.h"
#include "platform/signals.h"

namespace {

// The character a read Ctrl+C gives ReadKey.
constexpr char kCtrlC = 3;

class tScreenTranscript : public tScreenBase {
public:
    explicit tScreenTranscript(std::unique_ptr<tConsoleIO> io) : tScreenBase(std::move(io), 80, 25, 23) {}
    ~tScreenTranscript() override { Flush(); }

    bool IsTerminal() const override { return false; }

    void ClrScr() override {
        std::lock_guard<std::recursive_mutex> lock(fMutex);
        SyncColors();
        fModel.Clear();
    }

    void StartAtCursor() override { ClrScr(); }

    void Write(std::string_view text) override {
        std::lock_guard<std::recursive_mutex> lock(fMutex);
        if (IsSilent()) return;
        StartForeignRow();
        if (!text.empty()) fSkipLineEnd = false;
        SyncColors();
        fModel.Write(text);
        fIO->WriteBytes(text);
        std::size_t end = text.rfind('\n');
        if (end == std::string_view::npos)
            fOpenRow += text;
        else
            fOpenRow = text.substr(end + 1);
        if (fOpenRow.size() > kMaxOpenRow) fOpenRow.erase(0, fOpenRow.size() - kMaxOpenRow);
    }

    void NextLine() override {
        std::lock_guard<std::recursive_mutex> lock(fMutex);
        if (IsSilent()) return;
        StartForeignRow();
        if (fSkipLineEnd) {
            fSkipLineEnd = false;
            return;
        }
        SyncColors();
        fModel.NewRow();
        fIO->WriteBytes("\n");
        fIO->Flush();
        fOpenRow.clear();
    }

    void SetCursorPos(int32_t x, int32_t y) override {
        std::lock_guard<std::recursive_mutex> lock(fMutex);
        fModel.SetCursor(x, y);
    }

    void WriteBoxFill(char ch, int32_t x, int32_t y, int32_t w, int32_t h, bool fill) override {
        std::lock_guard<std::recursive_mutex> lock(fMutex);
        if (IsSilent()) return;
        SyncColors();
        fModel.Fill(ch, x, y, w, h, fill);
    }

    // One byte; a line feed reads as Enter.
    char ReadKey() override {
        if (AtEndOfInput()) return 0;
        if (InterruptPending()) return kCtrlC;
        Flush();
        int b;
        {
            std::lock_guard<std::mutex> read_lock(fReadMutex);
            do b = fIO->ReadByte();
            while (b == kIOTimeout || b == kIOResized);
        }
        std::lock_guard<std::recursive_mutex> lock(fMutex);
        if (b == kIOEnd) {
            fAtEnd = true;
            return 0;
        }
        if (b == kIOInterrupted) return kCtrlC;
        return DeliverKey(b == '\n' ? '\r' : static_cast<char>(b));
    }

    std::string ReadString(int32_t width) override {
        {
            std::lock_guard<std::recursive_mutex> lock(fMutex);
            fSkipLineEnd = !fEchoInput;
            fReadLength = 0;
        }
        if (AtEndOfInput() || InterruptPending()) return "";
        Flush();
        std::string kept;
        int status = ReadLine(width, kept, fReadLength);
        std::lock_guard<std::recursive_mutex> lock(fMutex);
        if (status == kIOEnd && kept.empty()) {
            fAtEnd = true;
            return "";
        }
        if (status == kIOInterrupted) return "";
        if (fEchoInput) Write(kept);
        return TrimBlanks(kept);
    }

    // Output of the other thread goes on a row of its own; once it is done,
    // the row it interrupted (the prompt) is written again, so that the
    // line typed next follows its prompt, as it does on a terminal. Output
    // that writes nothing changes nothing.
    void BeginForeignOutput() override {
        fMutex.lock();
        if (++fForeignDepth != 1) return;
        fInterruptedRow = fOpenRow;
        fForeignWrote = false;
    }
    void EndForeignOutput() override {
        if (fForeignDepth == 0) return;  // no Begin to match
        if (fForeignDepth == 1 && fForeignWrote && !fInterruptedRow.empty()) {
            fForeignDepth = 0;  // writing the row again is our own output
            if (!fOpenRow.empty()) NextLine();
            Write(fInterruptedRow);
            fIO->Flush();
            fForeignDepth = 1;
        }
        --fForeignDepth;
        fMutex.unlock();
    }
    void SuspendTerminal() override { Flush(); }
    void ResumeTerminal() override {}
    void Restore() override { Flush(); }

    void Flush() override {
        std::lock_guard<std::recursive_mutex> lock(fMutex);
        fIO->Flush();
    }

private:
    // Set by a read line that was not echoed: the next line end (the one
    // that ends the input's row) is dropped, unless output came between.
    bool fSkipLineEnd = false;
    // The first output of the other thread leaves the row it interrupts.
    void StartForeignRow() {
        if (fForeignDepth == 0 || fForeignWrote) return;
        fForeignWrote = true;
        if (fOpenRow.empty()) return;
        fModel.NewRow();
        fIO->WriteBytes("\n");
        fOpenRow.clear();
    }

    // Reads up to the line end (LF, or CR LF) and keeps at most `width`
    // characters; the rest of the line is read and dropped, never stored.
    // `length` is the length of the whole line without the blanks around
    // it. Returns 0 for a complete line, else kIOEnd or kIOInterrupted.
    int ReadLine(int32_t width, std::string& kept, std::size_t& length) {
        std::lock_guard<std::mutex> read_lock(fReadMutex);
        std::size_t room = width > 0 ? static_cast<std::size_t>(width) : 0;
        bool pending_cr = false;
        std::size_t count = 0, first = 0, last = 0;  // last: after the last non-blank
        length = 0;
        auto keep = [&](char c) {
            if (kept.size() < room) kept += c;
            ++count;
            if (c == ' ') return;
            if (last == 0) first = count - 1;
            last = count;
            length = last - first;
        };
        for (;;) {
            int b = fIO->ReadByte();
            if (b == kIOTimeout || b == kIOResized) continue;
            if (b < 0) return b;
            if (b == '\n') return 0;
            if (pending_cr) keep('\r');
            pending_cr = b == '\r';
            if (!pending_cr) keep(static_cast<char>(b));
        }
    }

    static std::string TrimBlanks(const std::string& s) {
        std::size_t b = s.find_first_not_of(' ');
        if (b == std::string::npos) return "";
        return s.substr(b, s.find_last_not_of(' ') - b + 1);
    }

    // What the transcript's last row holds so far (empty after a line end),
    // at most its last kMaxOpenRow characters: a row that long is no prompt,
    // and output without line ends must not grow it without bound.
    static constexpr std::size_t kMaxOpenRow = 256;
    std::string fOpenRow;
    // Nesting of BeginForeignOutput; the row the other thread's output
    // interrupted, and whether that output has written anything yet.
    int fForeignDepth = 0;
    std::string fInterruptedRow;
    bool fForeignWrote = false;
};

}  // namespace

std::unique_ptr<tScreenCrt> MakeTranscriptScreen(std::unique_ptr<tConsoleIO> io) {
    return std::make_unique<tScreenTranscript>(std::move(io));
}
