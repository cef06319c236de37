// Pins down how user-named files are written: regular files replaced whole, everything else
// (FIFOs, terminals, other names of a file, files in folders we may not write) written in
// place and left what it was, directories refused, and messages that name the path given.
#include "file_text.h"
#include "platform/user_file.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const std::string kRows = "0\t1.5\r\n0.001\t-2\r\n";

// Writes `text` through WriteUserFile.
UserFileResult Write(const fs::path& path, const std::string& text) {
    return WriteUserFile(path.string(), [&](int fd) { return WriteAllBytes(fd, text.data(), text.size()); });
}

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct stat Stat(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

class UserFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = ::testing::TempDir() + "qel-user-file-XXXXXX";
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        m_dir = name;
    }
    void TearDown() override {
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(m_dir, ec)) {
            if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(m_dir, ec);
    }
    // Names in a folder, so a test can see that no temporary file was left behind.
    static std::vector<std::string> Entries(const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path m_dir;
};

// Takes away the capabilities by which root writes through permission bits, so that a
// read-only folder means for this process what it means for a user. Only ever called in a
// child process: the change cannot be undone.
bool DropFileCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        const unsigned mask = ~(1u << (cap % 32));
        data[cap / 32].effective &= mask;
        data[cap / 32].permitted &= mask;
        data[cap / 32].inheritable &= mask;
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Runs `body` in a child process and returns its exit status (the number of the first check
// that failed there, 0 when all held).
template <class Body>
int InChild(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

}  // namespace

TEST(WriteMethodChoice, OnlyALonelyRegularFileInAWritableFolderIsReplaced) {
    struct Case {
        const char* what;
        UserPathState state;
        WriteMethod method;
    } cases[] = {
        {"regular, one name, writable folder", {true, false, S_IFREG, 1, true}, WriteMethod::Replace},
        {"new name, writable folder", {false, false, 0, 0, true}, WriteMethod::Replace},
        {"regular, two names", {true, false, S_IFREG, 2, true}, WriteMethod::InPlace},
        {"regular, read-only folder", {true, false, S_IFREG, 1, false}, WriteMethod::InPlace},
        {"new name, read-only folder (the open says why)", {false, false, 0, 0, false}, WriteMethod::InPlace},
        {"FIFO", {true, false, S_IFIFO, 1, true}, WriteMethod::InPlace},
        {"character device", {true, false, S_IFCHR, 1, true}, WriteMethod::InPlace},
        {"socket", {true, false, S_IFSOCK, 1, true}, WriteMethod::InPlace},
        {"link to a file not made yet", {false, true, 0, 0, true}, WriteMethod::InPlace},
        {"directory", {true, false, S_IFDIR, 2, true}, WriteMethod::Refuse},
        {"directory, read-only parent", {true, false, S_IFDIR, 2, false}, WriteMethod::Refuse},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseWriteMethod(c.state), c.method) << c.what;
}

TEST_F(UserFile, ARegularFileIsReplacedWholeKeepingPermissionsWithoutSetIdBits) {
    const fs::path target = m_dir / "out.txt";
    WriteFile(target, "old contents that are longer than the new ones\r\n");
    const bool root = ::geteuid() == 0;
    // Root may give a file away; the replacement must keep its owner and group.
    if (root) {
        ASSERT_EQ(::chown(target.c_str(), 1234, 5678), 0);
    }
    // After the chown, which clears set-id bits.
    ASSERT_EQ(::chmod(target.c_str(), 06751), 0);
    const ino_t before = Stat(target).st_ino;

    const UserFileResult result = Write(target, kRows);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.stage, UserFileResult::Stage::None);
    EXPECT_EQ(ReadFile(target), kRows);
    const struct stat after = Stat(target);
    EXPECT_NE(after.st_ino, before) << "replaced by a new file, not rewritten";
    EXPECT_EQ(after.st_mode & 07777, 0751u) << "setuid and setgid are not copied";
    if (root) {
        EXPECT_EQ(after.st_uid, 1234u);
        EXPECT_EQ(after.st_gid, 5678u);
    }
    EXPECT_EQ(Entries(m_dir), std::vector<std::string>{"out.txt"});
}

TEST_F(UserFile, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    const fs::path target = m_dir / "precious.txt";
    WriteFile(target, "the old export\r\n");
    const UserFileResult result = WriteUserFile(target.string(), [](int fd) {
        WriteAllBytes(fd, "half", 4);
        return ENOSPC;  // as a full disk would fail part way
    });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.stage, UserFileResult::Stage::Write);
    EXPECT_EQ(result.error, ENOSPC);
    EXPECT_EQ(result.message, "can't write " + target.string() + ": No space left on device");
    EXPECT_EQ(ReadFile(target), "the old export\r\n");
    EXPECT_EQ(Entries(m_dir), std::vector<std::string>{"precious.txt"});

    // A new file that could not be written completely is not left behind either.
    const fs::path fresh = m_dir / "fresh.txt";
    EXPECT_FALSE(WriteUserFile(fresh.string(), [](int) { return EIO; }).ok);
    EXPECT_FALSE(fs::exists(fresh));
}

TEST_F(UserFile, AFifoWithAReaderGetsTheRowsAndStaysAFifo) {
    const fs::path fifo = m_dir / "rows.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);  // opening waits for the writer
        std::ostringstream text;
        text << in.rdbuf();
        received = text.str();
    });
    const UserFileResult result = Write(fifo, kRows);
    reader.join();
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(received, kRows);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(Entries(m_dir), std::vector<std::string>{"rows.fifo"});
}

TEST_F(UserFile, TheOtherNameOfAHardLinkSeesTheNewRows) {
    const fs::path name = m_dir / "a.txt";
    const fs::path other = m_dir / "b.txt";
    WriteFile(name, "old rows, longer than the new ones, all of them\r\n");
    fs::create_hard_link(name, other);

    const UserFileResult result = Write(name, kRows);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(ReadFile(name), kRows);
    EXPECT_EQ(ReadFile(other), kRows);
    EXPECT_EQ(Stat(name).st_ino, Stat(other).st_ino);
    EXPECT_EQ(Stat(name).st_nlink, 2u);
}

TEST_F(UserFile, AFileInAReadOnlyFolderIsWrittenInPlace) {
    const fs::path folder = m_dir / "closed";
    fs::create_directory(folder);
    const fs::path target = folder / "out.txt";
    WriteFile(target, "old rows, longer than the new ones\r\n");
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const ino_t before = Stat(target).st_ino;
    const fs::path fresh = folder / "new.txt";

    // In a child, which as root first gives up writing through permission bits for good.
    const int failed = InChild([&] {
        if (::geteuid() == 0 && !DropFileCapabilities()) return 1;
        if (::access(folder.c_str(), W_OK) == 0) return 2;  // the folder really is closed to us
        if (!Write(target, kRows).ok) return 3;
        // A new name cannot be made there, and the open of that name says so.
        const UserFileResult refused = Write(fresh, kRows);
        if (refused.ok || refused.stage != UserFileResult::Stage::Create) return 4;
        if (refused.message != "can't write " + fresh.string() + ": Permission denied") return 5;
        if (CheckUserFile(target.string()).ok != true || CheckUserFile(fresh.string()).ok) return 6;
        return 0;
    });
    EXPECT_EQ(failed, 0) << "first check that failed in the child";
    EXPECT_EQ(ReadFile(target), kRows);
    EXPECT_EQ(Stat(target).st_ino, before);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"out.txt"});
}

TEST_F(UserFile, APseudoTerminalAsOutputGetsTheRows) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    // Raw, so that the terminal hands the bytes on unchanged (no LF to CR LF).
    const int keep = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(keep, 0);
    termios mode{};
    ASSERT_EQ(::tcgetattr(keep, &mode), 0);
    ::cfmakeraw(&mode);
    ASSERT_EQ(::tcsetattr(keep, TCSANOW, &mode), 0);

    const UserFileResult result = Write(slave, kRows);
    ASSERT_TRUE(result.ok) << result.message;
    std::string received;
    char buffer[256];
    while (received.size() < kRows.size()) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(received, kRows);
    EXPECT_TRUE(fs::is_character_file(slave));
    ::close(keep);
    ::close(master);
}

TEST_F(UserFile, LinksAreFollowedToTheFileTheyName) {
    // To an existing file: that file is replaced, the link stays.
    const fs::path real = m_dir / "real.txt";
    const fs::path link = m_dir / "link.txt";
    WriteFile(real, "old");
    fs::create_symlink(real, link);
    ASSERT_TRUE(Write(link, kRows).ok);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(real), kRows);

    // To a file not made yet: the file is made where the link points.
    const fs::path later = m_dir / "later.txt";
    const fs::path dangling = m_dir / "dangling.txt";
    fs::create_symlink(later, dangling);
    ASSERT_TRUE(Write(dangling, kRows).ok);
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(ReadFile(later), kRows);
}

TEST_F(UserFile, UnusablePathsAreRefusedWithAMessageNamingThePathGiven) {
    fs::create_directory(m_dir / "sub");
    WriteFile(m_dir / "plain.txt", "keep");
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {(m_dir / "sub").string(), "Is a directory"},
        {(m_dir / "sub").string() + "/", "Is a directory"},
        {(m_dir / "missing" / "out.txt").string(), "No such file or directory"},
        {(m_dir / "plain.txt" / "out.txt").string(), "Not a directory"},
        {"", "No such file or directory"},
    };
    for (const Case& c : cases) {
        for (const UserFileResult& result : {Write(c.path, kRows), CheckUserFile(c.path)}) {
            EXPECT_FALSE(result.ok) << c.path;
            EXPECT_EQ(result.stage, UserFileResult::Stage::Create) << c.path;
            EXPECT_EQ(result.reason, c.reason) << c.path;
            EXPECT_EQ(result.message, "can't write " + c.path + ": " + c.reason);
        }
    }
    EXPECT_EQ(Entries(m_dir), (std::vector<std::string>{"plain.txt", "sub"}));
    EXPECT_TRUE(fs::is_empty(m_dir / "sub"));
    EXPECT_EQ(ReadFile(m_dir / "plain.txt"), "keep");
}

TEST_F(UserFile, TheCheckAcceptsWhatCanBeWrittenWithoutTouchingIt) {
    const fs::path fifo = m_dir / "rows.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // no reader: opening it would wait
    WriteFile(m_dir / "old.txt", "keep");
    for (const fs::path& path : {fifo, m_dir / "old.txt", m_dir / "new.txt"}) {
        const UserFileResult result = CheckUserFile(path.string());
        EXPECT_TRUE(result.ok) << path << ": " << result.message;
    }
    EXPECT_EQ(ReadFile(m_dir / "old.txt"), "keep");
    EXPECT_FALSE(fs::exists(m_dir / "new.txt"));
    EXPECT_TRUE(fs::is_fifo(fifo));
}
