// The sandbox switch: a single flag that the file, program-start, log and
// sleep services test before they act. Relaxed atomics, because the command
// channel's thread reads it too and the order against other data is of no
// concern.
#include "platform/sandbox.h"

#include <atomic>

namespace {

std::atomic<bool> gSandbox{false};

}  // namespace

void SetSandbox(bool on) { gSandbox.store(on, std::memory_order_relaxed); }

bool SandboxOn() { return gSandbox.load(std::memory_order_relaxed); }
