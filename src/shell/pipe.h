// tcPipe: the command channel. Other programs of the same user connect to a
// local socket and send one message "CMD=<line>"; the line is handled as if
// typed at the prompt and the reply is "OKAY" or "NOT OK".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Holds the shell's line handler. The shell sets it on the main thread right
// after creating the channel, when the server thread may already be serving
// a client; so setting, testing and calling it all hold gInterpreterLock.
class tcExecLineSlot {
public:
    using tFn = std::function<void(void* Sender, std::string_view PrgLine)>;
    tcExecLineSlot& operator=(tFn fn);
    explicit operator bool() const;
    void operator()(void* Sender, std::string_view PrgLine) const;

private:
    tFn fFn;
};

class tcPipe {
public:
    tcPipe();   // creates the socket and starts the server thread
    ~tcPipe();  // stops the server and removes the socket
    tcPipe(const tcPipe&) = delete;
    tcPipe& operator=(const tcPipe&) = delete;

    // Handles one message and returns the reply text (without CR LF);
    // complete is false for a message cut by the read timeout.
    std::string PipeInCmd(std::string_view message, bool complete = true);

    // Bound by the shell to EvExecLineText.
    tcExecLineSlot fExecLine;

    // True when the server is listening.
    bool Listening() const;
    // Where the channel is, or was to be: its socket file, or the
    // directory that was refused for it.
    std::string Place() const;

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

extern tcPipe* gPipe;
