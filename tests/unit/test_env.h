// A test fixture with the interpreter's globals in place: a transcript-mode
// console over a fake byte stream that collects the output, the program
// store, the variable stores, the parser, the executor and the line scanner.
// Tests that report errors or evaluate expressions derive from PelkoTestEnv.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/func.h"
#include "expression/parser.h"
#include "expression/scanner.h"
#include "expression/variable.h"
#include "platform/screen.h"
#include "program/program.h"
#include "run/core.h"
#include "shell/pelko.h"
#include "statement/statement.h"
#include "tokenizer/textscanner.h"

// The bytes a fake console reads and what it has written.
struct tFakeConsoleBuffers {
    std::string input;
    std::size_t read_pos = 0;
    std::string output;
};

// A console byte stream over tFakeConsoleBuffers: input ends where the
// buffer ends.
class tFakeConsoleIO : public tConsoleIO {
public:
    explicit tFakeConsoleIO(std::shared_ptr<tFakeConsoleBuffers> buffers) : fBuffers(std::move(buffers)) {}
    int ReadByte() override {
        if (fBuffers->read_pos >= fBuffers->input.size()) return -1;
        return static_cast<unsigned char>(fBuffers->input[fBuffers->read_pos++]);
    }
    int ReadByteTimeout(int /*timeout_ms*/) override { return ReadByte(); }
    void WriteBytes(std::string_view bytes) override { fBuffers->output.append(bytes); }

private:
    std::shared_ptr<tFakeConsoleBuffers> fBuffers;
};

// A whole shell (tcPelko, built as at start-up) on a transcript console that
// collects its output; the banner is cleared from the output.
struct tFakeShell {
    tFakeShell()
        : buffers(std::make_shared<tFakeConsoleBuffers>()),
          screen(tScreenCrt::CreateTranscript(std::make_unique<tFakeConsoleIO>(buffers))) {
        gScreen = screen.get();
        app = std::make_unique<tcPelko>(0, nullptr);
        buffers->output.clear();
    }
    ~tFakeShell() {
        app.reset();
        gScreen = nullptr;
    }
    std::shared_ptr<tFakeConsoleBuffers> buffers;
    std::unique_ptr<tScreenCrt> screen;
    std::unique_ptr<tcPelko> app;
};

class PelkoTestEnv : public ::testing::Test {
protected:
    void SetUp() override {
        fBuffers = std::make_shared<tFakeConsoleBuffers>();
        fScreen = tScreenCrt::CreateTranscript(std::make_unique<tFakeConsoleIO>(fBuffers));
        ASSERT_NE(fScreen, nullptr) << "the transcript console is not available";
        gScreen = fScreen.get();
        fCore = std::make_unique<tInterpreterCore>();
        gError = false;
        ClearLastError();
        ClearValueStack();
    }

    void TearDown() override {
        fCore.reset();
        gScreen = nullptr;
    }

    // Keys or lines the console will read.
    void AddInput(std::string_view bytes) { fBuffers->input.append(bytes); }
    // Everything written to the console so far.
    const std::string& Output() const { return fBuffers->output; }
    void ClearOutput() { fBuffers->output.clear(); }

    // The messages of the error reports written so far, in order.
    std::vector<std::string> ErrorMessages() const {
        std::vector<std::string> messages;
        const std::string& out = fBuffers->output;
        const std::string marker = "* Error:\n  ";
        for (std::size_t p = out.find(marker); p != std::string::npos; p = out.find(marker, p)) {
            p += marker.size();
            std::size_t end = out.find('\n', p);
            messages.push_back(out.substr(p, end - p));
        }
        return messages;
    }

    // Tokenizes a line of source text without a line number.
    static tTextScan Tokenize(std::string_view source) {
        tcTextScanner scanner;
        scanner.SetText(source);
        return scanner.fProgTextScan;
    }

    std::shared_ptr<tFakeConsoleBuffers> fBuffers;
    std::unique_ptr<tScreenCrt> fScreen;
    std::unique_ptr<tInterpreterCore> fCore;
};
