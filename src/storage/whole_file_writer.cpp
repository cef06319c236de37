#include "storage/whole_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// 0666 less the umask, without changing the umask that other threads see.
mode_t NewFileMode() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

int InPlace(const std::string& path, const std::function<int(int)>& write) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return errno;
    int err = write(fd);
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

}  // namespace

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

int WriteWholeFile(const std::string& path, const std::function<int(int fd)>& write) {
    if (path.empty()) return ENOENT;
    // Through a symbolic link the file it points to is replaced, not the link.
    std::string target = path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    struct stat st {};
    mode_t mode = 0;
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return EISDIR;
        // A FIFO or a device is not replaced but written; so is a file with other names,
        // which a rename would split from them.
        if (!S_ISREG(st.st_mode) || st.st_nlink > 1) return InPlace(target, write);
        // A write-protected file could not have been overwritten in place either.
        if (::access(target.c_str(), W_OK) != 0) return errno;
        mode = st.st_mode & 07777;
    } else if (errno == ENOENT) {
        mode = NewFileMode();
    } else {
        return errno;
    }

    std::string temporary = DirectoryOf(target) + "/.qel-save-XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return errno;
    (void)::fchmod(fd, mode);
    int err = write(fd);
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temporary.c_str());
        return err;
    }
    const int dir = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return 0;
}
