// The check before a document file is read: regular files only, at most
// 1 GiB, and the real reason for anything else, at once (a FIFO without a
// writer and /dev/zero included).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "results/DocumentFile.h"
#include "support/RunProgram.h"

using namespace quorvin;

namespace {

std::string Refusal(const std::string& path) {
  std::string text = "untouched";
  std::string error;
  EXPECT_FALSE(ReadDocumentFile(path, "calibration", &text, &error)) << path;
  EXPECT_EQ(text, "untouched");
  return error;
}

TEST(DocumentFile, ReadsARegularFileWhole) {
  TempDir dir;
  const std::string bytes = std::string("{\"a\":\0\xFF}", 9) + std::string(200000, ' ');
  WriteFile(dir.File("site.json"), bytes);
  WriteFile(dir.File("empty.json"), "");
  std::string text;
  std::string error;
  ASSERT_TRUE(ReadDocumentFile(dir.File("site.json"), "calibration", &text, &error)) << error;
  EXPECT_EQ(text, bytes);
  ASSERT_TRUE(ReadDocumentFile(dir.File("empty.json"), "calibration", &text, &error)) << error;
  EXPECT_EQ(text, "");
}

TEST(DocumentFile, RefusesWhatIsNoRegularFileWithTheRealReason) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  WriteFile(dir.File("site.json"), "{}");
  const std::string fifo = dir.File("fifo");
  EXPECT_EQ(Refusal(dir.File("none.json")),
            "cannot read calibration \"" + dir.File("none.json") + "\": No such file or directory");
  EXPECT_EQ(Refusal(dir.path()), "cannot read calibration \"" + dir.path() + "\": Is a directory");
  EXPECT_EQ(Refusal(dir.File("site.json/x")),
            "cannot read calibration \"" + dir.File("site.json/x") + "\": Not a directory");
  // No writer holds the FIFO open: it is refused, not waited on.
  EXPECT_EQ(Refusal(fifo), "cannot read calibration \"" + fifo +
                               "\": not a regular file (a calibration must be a regular file of "
                               "at most 1 GiB)");
  EXPECT_EQ(Refusal("/dev/zero"),
            "cannot read calibration \"/dev/zero\": not a regular file (a calibration must be a "
            "regular file of at most 1 GiB)");
  EXPECT_EQ(Refusal("/dev/null"),
            "cannot read calibration \"/dev/null\": not a regular file (a calibration must be a "
            "regular file of at most 1 GiB)");
}

TEST(DocumentFile, RefusesAFileBeyondOneGibibyte) {
  TempDir dir;
  const std::string path = dir.File("large.json");
  // A sparse file: its size, not its blocks, is judged.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kDocumentFileLimit) + 1), 0);
  ::close(fd);
  EXPECT_EQ(Refusal(path), "cannot read calibration \"" + path +
                               "\": 1073741825 bytes, more than the 1 GiB a calibration may hold");
}

TEST(DocumentFile, AnUnreadableFileGivesTheSystemsReason) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string path = dir.File("locked.json");
  WriteFile(path, "{}");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  const std::string expected = "cannot read calibration \"" + path + "\": Permission denied";
  if (::geteuid() != 0) {
    EXPECT_EQ(Refusal(path), expected);
    return;
  }
  // Root reads a file of mode 000: the check runs in a child that has
  // given root up for nobody (65534).
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
    std::string text;
    std::string error;
    if (ReadDocumentFile(path, "calibration", &text, &error)) _exit(1);
    _exit(error == expected ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: read, 2: another message, 3: no user to become";
}

}  // namespace
