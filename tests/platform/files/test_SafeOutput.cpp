// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
// The safe-output path: what each kind of target gets, that the old file
// survives a failed or abandoned write, and the temporary files on signals.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files/SafeOutput.h"

namespace fs = std::filesystem;

namespace {

// A file that is missing or cannot be opened reads as an empty string, just like an empty one.
// Links are followed.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream closes at the end of the statement, so the text is in the file when the
// function returns.
void WriteAll(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Looks at the path itself without following a link, and keeps the type bits along with the
// permissions. An existing node has type bits, so 0 can stand for nothing there.
mode_t ModeOf(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

// A folder of its own for each test, removed afterwards (permissions restored first).
class SafeOutputTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "/safe_output_XXXXXX";
    // mkdtemp replaces the X characters in place, after which pattern holds the real name of the
    // folder.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
  }
  void TearDown() override {
    // Entries cannot be deleted from a folder without write permission, such as the 0555 one made
    // below, so the owner's rights come back first. Links are passed over because fs::permissions
    // would change what they point to.
    for (const auto& entry : fs::recursive_directory_iterator(mDir))
      if (entry.is_directory() && !entry.is_symlink()) fs::permissions(entry.path(), fs::perms::owner_all);
    fs::remove_all(mDir);
  }
  // The names in the folder (and in `sub` below it), to see that nothing was left behind.
  std::vector<std::string> Names(const fs::path& folder) const {
    // Hidden names are listed too, so a temporary file with a leading dot would be noticed. The
    // order of iteration is unspecified, hence the sort.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path mDir;
};

struct TargetCase {
  const char* kind;
  // Makes the target at `path` inside `dir`; false skips the case (with a reason).
  bool (*make)(const fs::path& dir, const fs::path& path, std::string& skip);
  bool written;              // the write is expected to succeed
  const char* reasonPart;    // part of the refusal's reason
};

bool MakeNothing(const fs::path&, const fs::path&, std::string&) { return true; }
bool MakeRegular(const fs::path&, const fs::path& path, std::string&) {
  WriteAll(path, "old");
  // 0640 differs from the 0644 a new file gets under the common umask 022, so a replacement that
  // loses the old mode shows up.
  return ::chmod(path.c_str(), 0640) == 0;
}
bool MakeLink(const fs::path& dir, const fs::path& path, std::string&) {
  WriteAll(dir / "real", "old");
  // The relative target is resolved from the folder that holds the link, so it means the file just
  // written.
  fs::create_symlink("real", path);
  return true;
}
bool MakeDanglingLink(const fs::path&, const fs::path& path, std::string&) {
  // The target does not exist yet. Writing through the link has to create it and leave the link in
  // place.
  fs::create_symlink("missing", path);
  return true;
}
bool MakeFolder(const fs::path&, const fs::path& path, std::string&) { return fs::create_directory(path); }
bool MakeFifo(const fs::path&, const fs::path& path, std::string&) { return ::mkfifo(path.c_str(), 0644) == 0; }
bool MakeLinkToFifo(const fs::path& dir, const fs::path& path, std::string&) {
  // A link may be made before its target exists, so the order of these two steps does not matter.
  fs::create_symlink("fifo", path);
  return ::mkfifo((dir / "fifo").c_str(), 0644) == 0;
}
bool MakeSocket(const fs::path&, const fs::path& path, std::string& skip) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The name must be shorter than the array, as strcpy also writes a terminating null. Linux has
  // 108 bytes here, so 107 characters fit.
  if (path.string().size() >= sizeof address.sun_path) {
    skip = "the folder's path is too long for a socket";
    return false;
  }
  std::strcpy(address.sun_path, path.c_str());
  // Binding creates the node in the file system, and it stays there after the descriptor is
  // closed.
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}
// The same kind of node as /dev/null, made where the process may make one.
bool MakeDevice(const fs::path&, const fs::path& path, std::string& skip) {
  // Making a device node usually takes privileges, so for an ordinary user this case is skipped.
  if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) return true;
  skip = "no device node can be made here";
  return false;
}
bool MakeReadOnly(const fs::path&, const fs::path& path, std::string&) {
  WriteAll(path, "old");
  // Replacing a file by rename needs write permission on the folder only. This case makes sure
  // that the file's own mode counts as well.
  return ::chmod(path.c_str(), 0444) == 0;
}
bool MakeInReadOnlyFolder(const fs::path&, const fs::path& path, std::string&) {
  fs::create_directory(path.parent_path());
  // The file has to be written before the folder loses its write permission.
  WriteAll(path, "old");
  return ::chmod(path.parent_path().c_str(), 0555) == 0;
}

const TargetCase kTargets[] = {
    {"new file", MakeNothing, true, ""},
    {"regular file", MakeRegular, true, ""},
    {"symbolic link", MakeLink, true, ""},
    {"dangling symbolic link", MakeDanglingLink, true, ""},
    {"folder", MakeFolder, false, "exists and is not a regular file"},
    {"FIFO", MakeFifo, false, "exists and is not a regular file"},
    {"link to a FIFO", MakeLinkToFifo, false, "exists and is not a regular file"},
    {"socket", MakeSocket, false, "exists and is not a regular file"},
    {"device", MakeDevice, false, "exists and is not a regular file"},
    {"read-only file", MakeReadOnly, false, ""},
    {"file in a read-only folder", MakeInReadOnlyFolder, false, "folder"},
};

TEST_F(SafeOutputTest, EachKindOfTargetIsWrittenOrLeftAsItWas) {
  for (const TargetCase& c : kTargets) {
    SCOPED_TRACE(c.kind);
    // A folder for each case keeps the name counts below independent of one another.
    const fs::path dir = mDir / c.kind;
    fs::create_directory(dir);
    // This case needs one more level, so that the folder made read-only is not the one belonging
    // to the case. Its maker creates sub itself.
    const fs::path path = c.make == MakeInReadOnlyFolder ? dir / "sub" / "out" : dir / "out";
    std::string skip;
    if (!c.make(dir, path, skip)) {
      std::printf("[ skipped  ] %s: %s\n", c.kind, skip.c_str());
      continue;
    }
    // Both snapshots are taken after the target is made and before the write. For a link the mode
    // is that of the link, so a link replaced by a regular file is caught later.
    const mode_t modeBefore = ModeOf(path);
    const auto namesBefore = Names(path.parent_path());
    std::string reason;
    const bool wrote = files::WriteFileSafely(path.string(), std::string("new"), reason);
    EXPECT_EQ(wrote, c.written) << reason;
    // Only these two cases add a name: out for the new file, going from 0 names to 1, and missing
    // for the dangling link, going from 1 to 2. A forgotten temporary file would make the count
    // one too high.
    const bool madeAFile = wrote && (c.make == MakeNothing || c.make == MakeDanglingLink);
    EXPECT_EQ(Names(path.parent_path()).size(), namesBefore.size() + (madeAFile ? 1 : 0))
        << "something was left behind or removed";
    if (wrote) {
      EXPECT_EQ(ReadAll(path), "new");
      // Zero means that nothing was there before, so there is no mode to keep.
      if (modeBefore != 0) {
        EXPECT_EQ(ModeOf(path), modeBefore) << "the link or the file's mode changed";
      }
    } else {
      EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
      EXPECT_EQ(ModeOf(path), modeBefore);
      // Only regular files are read back. Opening a FIFO for reading would block, as nobody writes
      // to it.
      if (S_ISREG(modeBefore)) {
        EXPECT_EQ(ReadAll(path), "old");
      }
    }
  }
}

TEST_F(SafeOutputTest, LinksAreWrittenThroughAndKeepTheirTarget) {
  WriteAll(mDir / "real", "old");
  ::chmod((mDir / "real").c_str(), 0600);
  fs::create_directory(mDir / "links");
  fs::create_symlink("../real", mDir / "links" / "one");
  // Makes a chain: two leads to one, which leads to ../real. Each step is resolved from the links
  // folder, not from the working directory.
  fs::create_symlink("one", mDir / "links" / "two");
  fs::create_symlink("../never", mDir / "links" / "dangling");
  std::string reason;
  ASSERT_TRUE(files::WriteFileSafely((mDir / "links" / "two").string(), std::string("new"), reason)) << reason;
  EXPECT_TRUE(fs::is_symlink(mDir / "links" / "two"));
  EXPECT_EQ(ReadAll(mDir / "real"), "new");
  // The mask drops the file type and leaves the permission bits, here to be compared with the 0600
  // set above.
  EXPECT_EQ(ModeOf(mDir / "real") & 07777, 0600u);
  ASSERT_TRUE(files::WriteFileSafely((mDir / "links" / "dangling").string(), std::string("x"), reason)) << reason;
  EXPECT_TRUE(fs::is_symlink(mDir / "links" / "dangling"));
  // The missing target appears where the link points, one level above the links folder.
  EXPECT_EQ(ReadAll(mDir / "never"), "x");
}

TEST_F(SafeOutputTest, NewFileGetsTheUsualModeAndBadNamesAreRefused) {
  // The umask belongs to the whole process, so it is fixed for this write and then put back. A
  // usual 0666 less 022 gives the 0644 expected below.
  const mode_t mask = ::umask(022);
  std::string reason;
  ASSERT_TRUE(files::WriteFileSafely((mDir / "new").string(), std::string("a"), reason)) << reason;
  ::umask(mask);
  EXPECT_EQ(ModeOf(mDir / "new") & 07777, 0644u);
  // The file new, written above, serves as a folder in the fourth name. The last name has 300
  // characters, beyond the 255 bytes that common file systems allow.
  const std::pair<std::string, const char*> bad[] = {
      {"", "no file name given"},
      {(mDir / "sub/").string(), "names a folder"},
      {(mDir / "missing" / "out").string(), "No such file or directory"},
      {(mDir / "new" / "out").string(), "Not a directory"},
      {(mDir / std::string(300, 'n')).string(), "file name too long"},
  };
  for (const auto& [path, part] : bad) {
    EXPECT_FALSE(files::WriteFileSafely(path, std::string("a"), reason)) << path;
    EXPECT_NE(reason.find(part), std::string::npos) << path << ": " << reason;
  }
  // None of the refused names left a file behind.
  EXPECT_EQ(Names(mDir), std::vector<std::string>{"new"});
}

TEST_F(SafeOutputTest, TheOldFileStaysUntilCommitAndAfterAbandon) {
  const fs::path path = mDir / "out";
  WriteAll(path, "old");
  files::SafeOutput output;
  std::string reason;
  ASSERT_TRUE(output.Open(path.string(), reason)) << reason;
  ASSERT_TRUE(output.Write("new contents", 12, reason)) << reason;
  // The twelve bytes are already written, yet the target still reads as before, so they must have
  // gone somewhere else.
  EXPECT_EQ(ReadAll(path), "old");
  output.Abandon();
  EXPECT_EQ(ReadAll(path), "old");
  EXPECT_EQ(Names(mDir), std::vector<std::string>{"out"});

  // The same object is opened again, so Abandon has to leave it ready for another round.
  ASSERT_TRUE(output.Open(path.string(), reason)) << reason;
  ASSERT_TRUE(output.Write("new", 3, reason));
  EXPECT_EQ(ReadAll(path), "old");
  ASSERT_TRUE(output.Commit(reason)) << reason;
  EXPECT_EQ(ReadAll(path), "new");
  EXPECT_EQ(Names(mDir), std::vector<std::string>{"out"});
}

TEST_F(SafeOutputTest, ATargetReplacedWhileWritingIsNotClobbered) {
  const fs::path path = mDir / "out";
  WriteAll(path, "old");
  files::SafeOutput output;
  std::string reason;
  ASSERT_TRUE(output.Open(path.string(), reason)) << reason;
  ASSERT_TRUE(output.Write("new", 3, reason));
  // Swaps the target for a FIFO between Open and Commit. Open saw a regular file, so the type has
  // to be checked again at commit, since a plain rename would silently replace the FIFO.
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  EXPECT_FALSE(output.Commit(reason));
  EXPECT_EQ(reason, "exists and is not a regular file");
  EXPECT_TRUE(S_ISFIFO(ModeOf(path)));
  // A refused commit must also take its temporary file away.
  EXPECT_EQ(Names(mDir), std::vector<std::string>{"out"});
}

// A write that fails part way (here the file-size limit, as a full disk
// would) leaves the old file whole and nothing beside it.
TEST_F(SafeOutputTest, AFailedWriteKeepsTheOldFile) {
  const fs::path path = mDir / "out";
  WriteAll(path, "old");
  // The limit is set in a child, so the test process itself is not bound by it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child reports through its exit code alone and leaves with _exit, so it does not go on to
  // TearDown, which would delete the folder the parent still checks.
  if (child == 0) {
    // By default this signal ends the process. When it is ignored, the write fails with an error
    // that the code can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // 1 << 20 is 1048576 bytes, far over the limit of 4096, so the write cannot complete.
    const std::string big(1 << 20, 'x');
    std::string reason;
    const bool wrote = files::WriteFileSafely(path.string(), big, reason);
    ::_exit(!wrote && reason == "write error: File too large" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write did not fail as the limit makes it";
  EXPECT_EQ(ReadAll(path), "old");
  EXPECT_EQ(Names(mDir), std::vector<std::string>{"out"});
}

// A child opens an output, says so through a pipe and waits; then gets the signal.
TEST_F(SafeOutputTest, SignalsThatEndTheProgramRemoveTheTemporaryFile) {
  struct SignalCase {
    int number;
    bool ignoredAtStart;
  };
  const SignalCase cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGUSR1, false},
                              {SIGPIPE, false}, {SIGQUIT, false}, {SIGRTMIN + 3, false}, {SIGHUP, true}};
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.number);
    SCOPED_TRACE(c.ignoredAtStart ? "ignored at start" : "default at start");
    // SIGHUP occurs twice, and the letter keeps its two folders apart.
    const fs::path dir = mDir / (std::to_string(c.number) + (c.ignoredAtStart ? "i" : "d"));
    fs::create_directory(dir);
    WriteAll(dir / "out", "old");
    // The pipe makes the parent wait until the temporary file exists, so the signal cannot arrive
    // too early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Must come before the next call, which then finds the signal ignored, as it would be under
      // nohup, and has to leave it so.
      if (c.ignoredAtStart) std::signal(c.number, SIG_IGN);
      files::RemoveTemporaryFilesOnSignals();
      files::SafeOutput output;
      std::string reason;
      // The exit codes tell the outcomes apart: 2 for a failed Open, 3 when no signal ended the
      // child within 30 seconds, and 0 when an ignored signal let it live.
      if (!output.Open((dir / "out").string(), reason)) ::_exit(2);
      (void)!::write(ready[1], "r", 1);
      ::sleep(c.ignoredAtStart ? 1 : 30);
      ::_exit(c.ignoredAtStart ? 0 : 3);  // leaves the temporary file: the destructor does not run
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent has closed its own write end, so if the child ends early the read returns 0 and
    // fails here instead of blocking.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(Names(dir).size(), 2u) << "the temporary file is beside the target";
    ::kill(child, c.number);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The names are not compared in this branch, because the child exits with its output still
    // open.
    if (c.ignoredAtStart) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an ignored signal ended the program";
    } else {
      // The child has to die of the signal itself, not exit with a code, so that whoever started
      // it sees the true cause. The temporary file must be gone by then.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.number) << status;
      EXPECT_EQ(Names(dir), std::vector<std::string>{"out"});
    }
    EXPECT_EQ(ReadAll(dir / "out"), "old");
  }
}

}  // namespace
