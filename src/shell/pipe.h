// tcPipe: the command channel. Other programs of the same user connect to a
// local socket and send one message "CMD=<line>"; the line is handled as if
// typed at the prompt and the reply is "OKAY" or "NOT OK".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class tcPipe {
public:
    tcPipe();   // creates the socket and starts the server thread
    ~tcPipe();  // stops the server and removes the socket
    tcPipe(const tcPipe&) = delete;
    tcPipe& operator=(const tcPipe&) = delete;

    // Handles one message and returns the reply text (without CR LF).
    std::string PipeInCmd(std::string_view message);

    // Bound by the shell to EvExecLineText.
    std::function<void(void* Sender, std::string_view PrgLine)> fExecLine;

    // True when the server is listening.
    bool Listening() const;

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

extern tcPipe* gPipe;
