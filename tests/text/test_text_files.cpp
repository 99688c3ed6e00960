// Text files as streams through a fixed buffer, the refusal of FIFOs, and whole-file writes
// that keep the old file when they fail.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "compiler/text/text.h"

#include "../support/temp_folder.h"

namespace velna {
namespace {

namespace fs = std::filesystem;

using testing::TempFolder;

// Lines longer than the stream's buffer, carriage returns at its edges: the same characters
// and line skips as the whole file.
TEST(TextFile, AStreamReadsWhatTheWholeFileHolds) {
  TempFolder f("text_files");
  std::string text;
  for (int k = 0; k < 3000; ++k) text += std::string(static_cast<size_t>(k % 97), 'a' + k % 26) + (k % 3 ? "\r\n" : "\n");
  f.write("t.txt", text);
  TextFile whole, stream;
  ASSERT_TRUE(whole.open(f / "t.txt"));
  ASSERT_TRUE(stream.open_stream(f / "t.txt", true));
  for (int step = 0;; ++step) {
    const int a = step % 5 == 0 ? whole.skip_line() : whole.get();
    const int b = step % 5 == 0 ? stream.skip_line() : stream.get();
    ASSERT_EQ(a, b) << step;
    if (a == EOF) break;
  }
  EXPECT_TRUE(stream.at_end());
  stream.rewind();
  EXPECT_EQ(stream.get(), text[0]);
}

TEST(TextFile, NoRegularFileIsReadAndAFifoIsNotWaitedOn) {
  TempFolder f("text_files");
  ASSERT_EQ(::mkfifo((f / "fifo").c_str(), 0600), 0);
  fs::create_directory(f / "sub");
  TextFile file;
  for (const std::string& name : {f / "fifo", std::string("/dev/zero")}) {
    EXPECT_FALSE(file.open(name)) << name;
    EXPECT_EQ(file.error(), kNotRegularFile) << name;
    EXPECT_FALSE(file.open_stream(name, true)) << name;
  }
  EXPECT_FALSE(file.open(f / "sub"));
  EXPECT_EQ(file.error(), EISDIR);
  // A device as a stream where any file will do: read a piece at a time, never to its end.
  ASSERT_TRUE(file.open_stream("/dev/zero", false));
  for (int k = 0; k < (1 << 20); ++k) ASSERT_EQ(file.get(), 0);
}

// In a child whose files may not grow beyond 4 KB: the write fails, the old file stays whole,
// and nothing else is left in the folder.
TEST(WriteTextFile, AWriteThatFailsKeepsTheOldFile) {
  TempFolder f("text_files");
  const std::string old(10000, 'o');  // larger than the limit: only a new file is cut
  f.write("v.tv", old);
  const pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    const FileWrite w = write_text_file(f / "v.tv", {}, [](TextOut& out) { out.write(std::string(100000, 'n')); });
    _exit(w.stage == FileWrite::kNotWritten && w.reason == "file too large" ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(f.read("v.tv"), old);
  EXPECT_EQ(f.count(), 1u);

  // And a write that succeeds replaces it with the whole text, line ends as CR LF.
  const FileWrite w = write_text_file(f / "v.tv", {}, [](TextOut& out) { out.write("new\n"); });
  EXPECT_TRUE(w.ok()) << w.reason;
  EXPECT_EQ(f.read("v.tv"), "new\r\n");
  EXPECT_EQ(f.count(), 1u);
}

}  // namespace
}  // namespace velna
