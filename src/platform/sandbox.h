// The sandbox: a test-only switch under which the interpreter cannot touch
// the outside world. File operations fail as if nothing existed, no program
// or browser starts, the trace log writes nothing and pauses end at once.
// The fuzz targets turn it on; nothing else does.
#pragma once

// Turns the sandbox on or off (off at start).
void SetSandbox(bool on);
// True while the sandbox is on.
bool SandboxOn();
