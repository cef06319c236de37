#include "platform/user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace {

std::string ReasonOf(int err) { return std::system_category().message(err); }

UserFileResult Failure(const std::string& path, UserFileResult::Stage stage, int err) {
    UserFileResult result;
    result.stage = stage;
    result.error = err;
    result.reason = ReasonOf(err);
    result.message = "can't write " + path + ": " + result.reason;
    return result;
}

UserFileResult Success() {
    UserFileResult result;
    result.ok = true;
    return result;
}

// The permission bits a newly created file gets (0666 less the umask). Read from the process
// status so that no other thread sees the umask changed for a moment.
mode_t NewFileMode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(0666 & ~std::strtoul(line.c_str() + 6, nullptr, 8));
        }
    }
    return 0644;
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// With the effective ids and capabilities, which are what open(), mkstemp() and rename()
// are judged by.
bool MayAccess(const std::string& path, int mode) {
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

// Everything the choice of method and the writing need to know about the path.
struct Resolved {
    UserPathState state;
    std::string target;   // the file that is replaced: the path, or what its links lead to
    struct stat st {};    // of the target, when it exists
    int lstatError = 0;   // why the path itself could not be looked at (0: it could)
};

Resolved Resolve(const std::string& path) {
    Resolved r;
    r.target = path;
    struct stat own {};
    if (::lstat(path.c_str(), &own) != 0) {
        r.lstatError = errno;
        // Nothing there: a new file, made by rename where its folder may be written.
        if (r.lstatError == ENOENT) r.state.folderWritable = MayAccess(DirectoryOf(path), W_OK | X_OK);
        return r;
    }
    if (S_ISLNK(own.st_mode)) {
        if (::stat(path.c_str(), &r.st) != 0) {
            // A link to a file not made yet (or a loop, which the open reports).
            r.state.danglingLink = errno == ENOENT;
            return r;
        }
        char* real = ::realpath(path.c_str(), nullptr);
        if (real == nullptr) {
            // It leads somewhere that has no name of its own (/dev/stdout on a pipe): there
            // is no folder to replace it in.
            r.state.exists = true;
            r.state.type = r.st.st_mode & S_IFMT;
            r.state.links = r.st.st_nlink;
            return r;
        }
        r.target = real;
        std::free(real);
    } else {
        r.st = own;
    }
    r.state.exists = true;
    r.state.type = r.st.st_mode & S_IFMT;
    r.state.links = r.st.st_nlink;
    r.state.folderWritable = MayAccess(DirectoryOf(r.target), W_OK | X_OK);
    return r;
}

// Writes through `fd`, then flushes what may be flushed and closes it. 0 or the errno value.
int WriteAndClose(int fd, const WriteContents& writeContents, bool flush) {
    int err = writeContents(fd);
    if (err == 0 && flush && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

UserFileResult WriteInPlace(const std::string& path, const Resolved& r, const WriteContents& writeContents) {
    int flags = O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY;
    // Only a name that is not there at all is created, exclusively, so that a file we made
    // ourselves is the only thing a failure ever removes. A link to a missing file makes it.
    const bool createNew = !r.state.exists && !r.state.danglingLink && r.lstatError == ENOENT;
    if (createNew) flags |= O_CREAT | O_EXCL;
    if (r.state.danglingLink) flags |= O_CREAT;
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);  // the umask applies
    } while (fd < 0 && errno == EINTR);          // a FIFO waits for its reader
    if (fd < 0) return Failure(path, UserFileResult::Stage::Create, errno);

    struct stat opened {};
    const bool regular = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    // A pipe or a terminal cannot be flushed to a disk; a regular file must be.
    const int err = WriteAndClose(fd, writeContents, regular);
    if (err != 0) {
        if (createNew) ::unlink(path.c_str());
        return Failure(path, UserFileResult::Stage::Write, err);
    }
    return Success();
}

UserFileResult Replace(const std::string& path, const Resolved& r, const WriteContents& writeContents) {
    // Beside the target, so that the rename stays on one file system and is atomic.
    const std::string folder = DirectoryOf(r.target);
    std::string temporary = folder + "/.qel-write-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        const int err = errno;
        // A folder that takes no new entry after all (a read-only mount, a special file
        // system): the user may still write the file itself, and the open of the path says
        // why if not. Other failures (no space, no descriptors) would only destroy the old
        // contents in place as well.
        const bool refused = err == EACCES || err == EPERM || err == EROFS || err == ENOENT;
        if (refused || !r.state.exists) return WriteInPlace(path, r, writeContents);
        return Failure(path, UserFileResult::Stage::Create, err);
    }

    if (r.state.exists) {
        // Owner and group as before where we may give them away (root may; a user keeps
        // the file as their own), then the permission bits without set-id and sticky bits,
        // which a new file's owner never got from us.
        (void)::fchown(fd, r.st.st_uid, r.st.st_gid);
        (void)::fchmod(fd, r.st.st_mode & 0777);
    } else {
        // mkstemp makes the file private; a new file gets what open() would give it.
        (void)::fchmod(fd, NewFileMode());
    }

    int err = WriteAndClose(fd, writeContents, true);
    if (err == 0 && ::rename(temporary.c_str(), r.target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temporary.c_str());
        return Failure(path, UserFileResult::Stage::Write, err);
    }
    // Make the rename itself durable; the file is complete either way.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return Success();
}

}  // namespace

WriteMethod ChooseWriteMethod(const UserPathState& state) {
    if (state.exists && (state.type & S_IFMT) == S_IFDIR) return WriteMethod::Refuse;
    if (!state.folderWritable) return WriteMethod::InPlace;
    if (state.exists) {
        const bool lonelyRegular = (state.type & S_IFMT) == S_IFREG && state.links == 1;
        return lonelyRegular ? WriteMethod::Replace : WriteMethod::InPlace;
    }
    return state.danglingLink ? WriteMethod::InPlace : WriteMethod::Replace;
}

int WriteAllBytes(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

UserFileResult WriteUserFile(const std::string& path, const WriteContents& writeContents) {
    if (path.empty()) return Failure(path, UserFileResult::Stage::Create, ENOENT);
    const Resolved r = Resolve(path);
    switch (ChooseWriteMethod(r.state)) {
        case WriteMethod::Refuse:
            return Failure(path, UserFileResult::Stage::Create, EISDIR);
        case WriteMethod::Replace:
            // A file we may not write is not got round by replacing it: the open of the
            // path itself then refuses with its own reason.
            if (r.state.exists && !MayAccess(r.target, W_OK)) return WriteInPlace(path, r, writeContents);
            return Replace(path, r, writeContents);
        case WriteMethod::InPlace:
            return WriteInPlace(path, r, writeContents);
    }
    return Failure(path, UserFileResult::Stage::Create, EINVAL);
}

UserFileResult CheckUserFile(const std::string& path) {
    if (path.empty()) return Failure(path, UserFileResult::Stage::Create, ENOENT);
    const Resolved r = Resolve(path);
    if (ChooseWriteMethod(r.state) == WriteMethod::Refuse) {
        return Failure(path, UserFileResult::Stage::Create, EISDIR);
    }
    if (r.state.exists) {
        if (!MayAccess(path, W_OK)) return Failure(path, UserFileResult::Stage::Create, errno);
    } else if (r.state.danglingLink) {
        // Whether the linked-to file can be made is only known when it is made.
    } else if (r.lstatError != ENOENT) {
        return Failure(path, UserFileResult::Stage::Create, r.lstatError);
    } else if (!r.state.folderWritable) {
        if (!MayAccess(DirectoryOf(path), W_OK | X_OK)) {
            return Failure(path, UserFileResult::Stage::Create, errno);
        }
    }
    return Success();
}
