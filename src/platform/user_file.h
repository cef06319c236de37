#pragma once
// Writing a file the user named (an export, a picture, a PDF page, a data file), without
// ever destroying what the name stands for.
//
// A regular file with one name, in a folder we may write, is replaced whole: the contents go
// to a temporary file beside it, which is flushed and renamed over the target, so a failure
// leaves the old file as it was. Anything else the name may stand for (a FIFO, a terminal or
// another device, /dev/stdout, a file with several names, a file in a folder we may not
// write, a symbolic link to a file not made yet) is opened itself with truncation and
// written in place, as a shell's `>` does: no device, pipe or other name of the file is ever
// unlinked, renamed over or replaced by a new file. A directory is refused.
//
// No Qt here: the rows' writer of the no-Qt display library uses it as the picture writers do.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

struct UserFileResult {
    bool ok = false;
    // Where a failure happened: Create (the path could not be opened or nothing could be
    // made there; nothing was written) or Write (a write, the flush or the final rename
    // failed; a replaced file keeps its old contents, one written in place may be partial).
    enum class Stage { None, Create, Write } stage = Stage::None;
    int error = 0;        // the errno value of the call that failed
    std::string reason;   // its text: "Permission denied", "No space left on device", ...
    std::string message;  // "can't write PATH: REASON", with the path as the user gave it
};

// `writeContents` gets an open descriptor and writes everything; it returns 0, or the errno
// value of the write that failed.
using WriteContents = std::function<int(int fd)>;

UserFileResult WriteUserFile(const std::string& path, const WriteContents& writeContents);

// Whether WriteUserFile would get as far as writing, judged without opening, creating or
// changing anything: for commands that should refuse an unusable path before a long run.
// `ok` false with the same stage, reason and message that the write would give.
UserFileResult CheckUserFile(const std::string& path);

// Writes all `size` bytes to `fd`, retrying after interruptions and short writes. 0 or the
// errno value of the failed write.
int WriteAllBytes(int fd, const void* data, std::size_t size);

// ---- the decision, on its own so that it can be tested without privileges ---------------

enum class WriteMethod {
    Replace,  // temporary beside it, fsync, rename over (or into place for a new file)
    InPlace,  // open the path itself with O_TRUNC (O_CREAT where nothing exists)
    Refuse    // a directory
};

// What is known about the path when the method is chosen.
struct UserPathState {
    bool exists = false;          // the name (after following symbolic links) names something
    bool danglingLink = false;    // a symbolic link to something that does not exist
    mode_t type = 0;              // S_IFMT bits of what it names, when it exists
    nlink_t links = 0;            // its number of names, when it exists
    bool folderWritable = false;  // we may create and rename entries in its folder
};

WriteMethod ChooseWriteMethod(const UserPathState& state);
