// Writing a whole buffer to a file descriptor: the one write loop behind the
// platform's files, terminal output, history, trace log and standard error.
#pragma once

#include <cstddef>

// Writes all n bytes, retrying after signals; false when a fault stopped it.
// Async-signal-safe: it calls nothing but write.
bool WriteAll(int fd, const void* buf, std::size_t n);
