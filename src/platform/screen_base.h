// tScreenBase: what both console modes share: the byte stream, the screen
// model, the locks that make the console safe for a second thread, the end
// of input, the pending scan code and the line history.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "platform/screen_model.h"

class tScreenBase : public tScreenCrt {
public:
    tPoint GetCursorPos() const override;
    char CellChar(int32_t x, int32_t y) const override;
    bool AtEndOfInput() const override;
    void EndInput() override;
    void AddHistory(std::string_view line) override;
    void Writeln(std::string_view text) override;
    void WriteX(std::string_view text, int32_t x) override;
    void WritelnX(std::string_view text, int32_t x) override;
    void SetTextColorFG(tCrtColor c) override;
    void SetTextColorBG(tCrtColor c) override;

protected:
    tScreenBase(std::unique_ptr<tConsoleIO> io, int32_t columns, int32_t rows, int32_t last_row);

    bool IsSilent() const { return fTextMode == tCrtMode_Silent; }
    // The model takes the colours from the public fields, which callers may
    // also set directly.
    void SyncColors() { fModel.SetColors(fTextColorFG, fTextColorBG); }
    // Runs the key hook on a key just read and returns the (maybe changed) key.
    char DeliverKey(char ch);
    // Blanks from the cursor up to column x (counted from 1).
    std::string PaddingTo(int32_t x) const;

    // At most this many entries are remembered for Up/Down (as many as the
    // history file keeps); older ones are dropped.
    static constexpr std::size_t kMaxHistory = 1000;

    std::unique_ptr<tConsoleIO> fIO;
    tScreenModel fModel;
    // Held for every operation; recursive because operations call each other
    // and BeginForeignOutput holds it until EndForeignOutput.
    mutable std::recursive_mutex fMutex;
    // Held while bytes are read, never together with a wait for fMutex.
    std::mutex fReadMutex;
    bool fAtEnd = false;
    int fPendingScan = -1;
    std::vector<std::string> fHistory;
};

// The console kinds (the factories of tScreenCrt build on these).
std::unique_ptr<tScreenCrt> MakeTranscriptScreen(std::unique_ptr<tConsoleIO> io);
struct tTerminalOptions {
    bool Color = true;    // false: no colour sequences (NO_COLOR)
    bool Utf8 = true;     // characters from 160 up shown and read as UTF-8
    bool OwnsTty = false; // the process's terminal: restore its state on exit
};
std::unique_ptr<tScreenCrt> MakeTerminalScreen(std::unique_ptr<tConsoleIO> io, int columns, int rows,
                                               const tTerminalOptions& options);
