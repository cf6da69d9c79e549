// tNamedPipeServer: the command channel's transport. A Unix-domain stream
// socket in a directory only its user can reach; one thread accepts the
// clients of the same user, reads their messages side by side, hands each
// message to a handler in turn and sends the handler's reply back as one line.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Size of the incoming buffer: a message never carries more than this.
constexpr std::size_t kMaxMessageLen = 255;
// How long a client may take to send its message, counted from its
// connection; a message not complete by then is cut and not run.
constexpr int kReadTimeoutMs = 2000;
// At most this many connections are read at once; fewer when the process may
// open few descriptors: its limit less those open at the start and a reserve
// for the interpreter's own files, but at least one. Further clients wait in
// the socket's queue.
constexpr std::size_t kMaxClients = 1024;

// The bytes of a message before its first CR, LF or character 26, at most
// kMaxMessageLen of them.
std::string_view FirstLine(std::string_view message);

// Collects the bytes one client writes, until a line end arrives or the
// buffer is full; what comes after that is not kept.
class tMessageBuffer {
public:
    // Keeps as much of chunk as fits; true once the message is complete.
    bool Append(std::string_view chunk);
    bool Complete() const { return fComplete; }
    std::size_t Room() const { return kMaxMessageLen - fLen; }
    std::string_view Bytes() const { return {fData, fLen}; }

private:
    char fData[kMaxMessageLen] = {};
    std::size_t fLen = 0;
    bool fComplete = false;
};

// Where the socket lives: $XDG_RUNTIME_DIR when it is set and not empty,
// else /tmp/pelko-UID (UID the numeric user id).
std::string ChannelDirectory();

// True when dir is a real directory (not a link) owned by this user that no
// one else can write to. A missing directory is created with mode 0700 when
// create is true.
bool PrepareChannelDirectory(const std::string& dir, bool create);

class tNamedPipeServer {
public:
    // Gets the bytes of one message, returns the reply text (without CR LF).
    // complete is false for a message cut by the read timeout: it ended in
    // neither a line end, a full buffer nor the client's end of writing.
    using tHandler = std::function<std::string(std::string_view message, bool complete)>;

    // The socket's file name is name in upper case ("Pelko_CMD" gives
    // PELKO_CMD).
    tNamedPipeServer(std::string_view name, tHandler handler, int readTimeoutMs = kReadTimeoutMs);
    ~tNamedPipeServer();  // Stop
    tNamedPipeServer(const tNamedPipeServer&) = delete;
    tNamedPipeServer& operator=(const tNamedPipeServer&) = delete;

    // Creates the socket in ChannelDirectory() and starts the server thread.
    // False, with nothing reported, when no channel can be had there.
    bool Start();
    // The same in a given directory, created when create is true.
    bool StartIn(const std::string& dir, bool create);
    // Stops the thread (a command being executed is finished first), closes
    // the socket and removes its file. Safe to call repeatedly.
    void Stop();

    bool Listening() const { return fListening; }
    // The socket file's full name (empty before Start).
    const std::string& SocketPath() const { return fSocketPath; }

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
    std::string fSocketPath;
    bool fListening = false;
};
