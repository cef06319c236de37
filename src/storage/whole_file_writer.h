#pragma once
// Writes a file the user named so that a failure never leaves it half written: a plain file is
// built as a temporary file beside it, flushed to disk and renamed over it; anything else (a
// FIFO, a device) is written in place. Stands in for the program-wide safe writer until that
// one is shared by every command; the behaviour is the same.
#include <functional>
#include <string>

// Calls write(fd) with a descriptor open for writing; write returns 0 or an errno value.
// Returns 0 on success, else the errno value of the first failure (the target unchanged when
// it is a plain file).
int WriteWholeFile(const std::string& path, const std::function<int(int fd)>& write);

// Writes all of data to fd, retrying after interruptions. 0 or an errno value.
int WriteAllBytes(int fd, const void* data, std::size_t size);
