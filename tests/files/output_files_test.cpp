// The run's input files and the one output-file module: which names an output may not take,
// what a write leaves when it fails or a signal ends the program, and reading without waiting
// on a FIFO.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "files/input_files.h"
#include "files/output_file.h"

#include "../support/temp_folder.h"

namespace velna {
namespace {

namespace fs = std::filesystem;

using testing::TempFolder;

TEST(RunInputs, AnInputIsKnownUnderEverySpellingAndOnlyItsOwnSaveReplacesIt) {
  TempFolder f("files");
  f.write("d.abl", "design");
  f.write("t.prb", "a b");
  fs::create_symlink(f / "d.abl", f / "link.abl");
  fs::create_hard_link(f / "d.abl", f / "hard.abl");
  RunInputs inputs;
  inputs.add(f / "d.abl", InputKind::kSource);
  inputs.add(f / "t.prb", InputKind::kProbe);
  inputs.add(f / "missing", InputKind::kSource);  // names nothing: not kept
  EXPECT_EQ(inputs.size(), 2u);
  for (const std::string& name : {f / "d.abl", f / "link.abl", f / "hard.abl", f.path.string() + "/./d.abl"})
    EXPECT_EQ(inputs.replaced_by(name), f / "d.abl") << name;
  EXPECT_EQ(inputs.replaced_by(f / "missing"), "");
  EXPECT_EQ(inputs.replaced_by(f / "t.prb"), f / "t.prb");
  EXPECT_EQ(inputs.replaced_by(f / "t.prb", InputKind::kProbe), "");      // the probe save writes it back
  EXPECT_EQ(inputs.replaced_by(f / "d.abl", InputKind::kProbe), f / "d.abl");
  // Saved over since (a new file under the name): still the input of that name.
  f.write("new.prb", "c");
  fs::rename(f / "new.prb", f / "t.prb");
  EXPECT_EQ(inputs.replaced_by(f / "t.prb", InputKind::kMark), f / "t.prb");
}

TEST(OutputFile, RefusedNamesLeaveNothingBehind) {
  TempFolder f("files");
  f.write("d.abl", "design");
  fs::create_directory(f / "sub");
  ASSERT_EQ(::mkfifo((f / "fifo").c_str(), 0600), 0);
  RunInputs inputs;
  inputs.add(f / "d.abl", InputKind::kSource);
  const OutputRules screen{&inputs, std::nullopt, true};
  struct Case {
    std::string name;
    OutputRules rules;
    std::string error;  // "" when it may be written
    std::string brief;
  } cases[] = {
      {f / "d.abl", screen, f / "d.abl" + " would replace the input file " + f / "d.abl", "an input file of this run"},
      {f / "sub", screen, "cannot create " + f / "sub" + ": Is a directory", "a directory"},
      {f / "fifo", screen, "cannot create " + f / "fifo" + ": not a regular file", "not a regular file"},
      {"", screen, "cannot create a file without a name", "no such file"},
      {f / "fifo", {}, "", ""},  // batch rules: written directly
      {f / "d.abl", {}, "", ""},  // no inputs given
      {f / "new.txt", screen, "", ""},
  };
  for (const Case& c : cases) {
    OutputFile out(c.name, c.rules);
    EXPECT_EQ(out.error(), c.error) << c.name;
    EXPECT_EQ(out.brief_error(), c.brief) << c.name;
  }
  EXPECT_EQ(f.read("d.abl"), "design");
  EXPECT_EQ(f.names(), (std::vector<std::string>{"d.abl", "fifo", "sub"}));
}

// In a child: an OutputFile over `old`, half its text written, then `sig`. The old file must be
// whole and no temporary file left.
TEST(OutputFile, ASignalInTheMiddleOfAWriteKeepsTheOldFileAndRemovesTheTemporaryOne) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    TempFolder f("files");
    f.write("doc.tex", "the old document\n");
    const pid_t pid = fork();
    if (pid == 0) {
      CleanupOnSignal outer;
      CleanupOnSignal inner;  // nested, as a screen write inside a run that has one
      OutputFile out(f / "doc.tex");
      std::FILE* file = std::fopen(out.path().c_str(), "wb");
      std::fputs("\\begin{document}\nhalf", file);
      std::fflush(file);
      ::raise(sig);
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
    EXPECT_EQ(f.read("doc.tex"), "the old document\n") << sig;
    EXPECT_EQ(f.names(), std::vector<std::string>{"doc.tex"}) << sig;
  }
}

TEST(OpenForReading, AFifoOrDeviceIsRefusedWithoutWaitingWhereOnlyAFileWillDo) {
  TempFolder f("files");
  f.write("plain", "x");
  fs::create_directory(f / "sub");
  ASSERT_EQ(::mkfifo((f / "fifo").c_str(), 0600), 0);  // no writer: a blocking open would wait
  struct Case {
    std::string name;
    bool regular_only;
    int error;
  } cases[] = {
      {f / "plain", true, 0},          {f / "fifo", true, kNotRegularFile}, {"/dev/zero", true, kNotRegularFile},
      {f / "sub", true, EISDIR},       {f / "sub", false, EISDIR},          {f / "missing", true, ENOENT},
      {"/dev/zero", false, 0},
  };
  for (const Case& c : cases) {
    int error = -2;
    const int fd = open_for_reading(c.name, c.regular_only, error);
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(fd >= 0, c.error == 0) << c.name;
    if (fd >= 0) {
      EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.name;  // reads wait as usual
      ::close(fd);
    }
  }
  EXPECT_EQ(brief_error_text(ENOENT), "no such file");
  EXPECT_EQ(error_text(kNotRegularFile), "not a regular file");
}

}  // namespace
}  // namespace velna
