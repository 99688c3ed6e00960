// Whole program runs in a child process, for what only a process shows: its exit, the signals
// that end it, and what the compile's files do to a batch run.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../support/child_run.h"
#include "../support/files.h"
#include "../support/temp_folder.h"

namespace velna {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

struct ProgramRun : testing::FolderTest {
  ProgramRun() : FolderTest("program") {}

  void SetUp() override {
    for (const char* f : {"fsm.abl", "fsm.tv", "std.lib"}) fs::copy_file(fs::path(VELNA_SOURCE_DIR) / "examples" / f, dir / f);
  }

  // Starts the program in dir with the arguments, its standard output and error in out.txt and
  // err.txt there.
  pid_t start(const std::vector<std::string>& args) { return testing::start_program(dir, args); }
  int exit_code(pid_t pid) { return testing::wait_program(pid); }
  int run(const std::vector<std::string>& args) { return exit_code(start(args)); }
};

TEST_F(ProgramRun, SignalsEndABatchRunWithoutItsTemporaryFiles) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    fs::remove(dir / "in");
    ASSERT_EQ(::mkfifo((dir / "in").c_str(), 0600), 0);
    const pid_t pid = start({"fsm.abl", "--sim=in", "--out=run.blk", "--vcd=run.vcd", "--check"});
    // The header and a few vectors; the run then waits for the rest of its first block.
    const int pipe = ::open((dir / "in").c_str(), O_WRONLY);
    ASSERT_GE(pipe, 0);
    const std::string head = "test_vectors\n([rst,go] -> [s1,s0,busy,done])\n[1,0] -> [0,0,0,0] ;\n[0,1] -> [0,1,1,0] ;\n";
    ASSERT_EQ(::write(pipe, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    const std::string temp = "run.blk.tmp" + std::to_string(pid);
    for (int wait = 0; wait < 1000 && !fs::exists(dir / temp); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(dir / temp)) << read_bytes(dir / "err.txt");
    ::kill(pid, sig);
    EXPECT_EQ(exit_code(pid), -sig);
    ::close(pipe);
    for (const std::string& name : folder.names()) EXPECT_EQ(name.find("run."), std::string::npos) << name << " after signal " << sig;
  }
}

TEST_F(ProgramRun, ABatchRunWhoseDerivedFilesCannotBeWrittenEndsWithCodeOne) {
  fs::create_symlink("/dev/full", dir / "fsm.txt");
  EXPECT_EQ(run({"fsm.abl", "--sim=fsm.tv", "--check"}), 1);
  EXPECT_NE(read_bytes(dir / "out.txt").find("Close Error !! \n"), std::string::npos) << read_bytes(dir / "out.txt");
  EXPECT_EQ(read_bytes(dir / "err.txt"), "zuvurud: the derived files could not all be written\n");
  EXPECT_TRUE(fs::is_symlink(dir / "fsm.txt"));
}

TEST_F(ProgramRun, DerivedFilesNeverReplaceTheInputFiles) {
  fs::copy_file(dir / "fsm.abl", dir / "fsm.txt");
  const std::string design = read_bytes(dir / "fsm.txt");
  EXPECT_EQ(run({"fsm.txt", "--sim=fsm.tv"}), 1);
  EXPECT_EQ(read_bytes(dir / "err.txt"), "zuvurud: fsm.txt is also an input file: the compile would replace it\n");
  EXPECT_EQ(read_bytes(dir / "fsm.txt"), design);

  write_bytes(dir / "list.ls", "fsm.abl\n");
  EXPECT_EQ(run({"@list.ls", "--sim=fsm.tv"}), 1);
  EXPECT_EQ(read_bytes(dir / "list.ls"), "fsm.abl\n");
}

TEST_F(ProgramRun, CapacitiesThatDoNotFitEndTheRunWithCodeOne) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"fsm.abl", "-i3", "-o3", "-s65535", "--sim=fsm.tv", "--check"}, "zuvurud: capacity too large: SGSO 65535 + SGUO 3"},
      {{"fsm.abl", "-s-1", "--sim=fsm.tv"}, "zuvurud: capacity out of range: -s-1 (0 to 65535)\n"},
      {{"fsm.abl", "-i1", "-o32767", "-s32767", "--sim=fsm.tv"}, "zuvurud: capacity too large: SGIN 2 + SGOUT 65534"},
      {{"fsm.abl", "-b65535", "--sim=fsm.tv"}, "zuvurud: capacity too large: a fuse map of 65535 KB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.args), 1) << c.args[1];
    EXPECT_EQ(read_bytes(dir / "err.txt").rfind(c.message, 0), 0u) << read_bytes(dir / "err.txt");
  }
}

}  // namespace
}  // namespace velna
