// Whole batch runs on a small design laid out by hand in the store tables: a toggle register
// q := a & !q # !a & q and a gate y = q & b, simulated over several blocks.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>

#include "compiler/fuse.h"
#include "shell/batch.h"

#include "../support/files.h"

namespace velna {
namespace {

namespace fs = std::filesystem;

using testing::read_bytes;

// Drives run_batch on real files in a directory per test and judges it from outside: exit code,
// console text, standard error and the files left. random_inputs() supplies levels for a and b,
// model() works out q and y, and test_vectors() prints them as a stimulus with expected outputs,
// so a checked run sets the simulator against the model. The BatchRun fixture writes the small
// design straight into the core's tables. Its tests call fresh_run() before each further run(),
// which resets tables and console but leaves the directory as it is. Exit code 0 means success, 1
// a refused or failed run, 2 mismatches.
size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Levels are 0 or 1. Tests flip q or y after model() has filled them, which makes the expected
// value wrong on purpose.
struct Vector {
  int a, b;
  int q, y;  // expected
};

// The reference behaviour: q toggles while a is high; y sees q before a fault inverts it.
std::vector<Vector> model(const std::vector<std::pair<int, int>>& inputs, const std::set<uint64_t>& faults = {}) {
  std::vector<Vector> out;
  // The register starts low, and the state runs on over the whole list with no reset at a multiple
  // of 400.
  int latch = 0;
  for (size_t v = 0; v < inputs.size(); ++v) {
    auto [a, b] = inputs[v];
    int f = a ? !latch : latch;
    int q = faults.count(v) ? !f : f;
    // y is taken from f while the latch takes the inverted q, so a fault lasts. With a = 1, b = 1
    // twice and a fault at vector 0: f = 1, q = 0, y = 1, then f = 1 and q = 1; without the fault
    // the second q would be 0.
    out.push_back({a, b, q, f & b});
    latch = q;
  }
  return out;
}

// Vector 5 with a high, b low and q high becomes [1,0] -> [1,0] ; " 5. The number sits in a
// comment, and tests use it to find a line or count vectors.
std::string test_vectors(const std::vector<Vector>& vectors) {
  std::string t = "\ntest_vectors\n\n([a,b] -> [q,y])\n\n";
  for (size_t v = 0; v < vectors.size(); ++v)
    t += "[" + std::to_string(vectors[v].a) + "," + std::to_string(vectors[v].b) + "] -> [" +
         std::to_string(vectors[v].q) + "," + std::to_string(vectors[v].y) + "] ; \" " + std::to_string(v) + "\n";
  return t + "\nend\n";
}

std::vector<std::pair<int, int>> random_inputs(size_t n, unsigned seed) {
  // The seed fixes the sequence, so a test sees the same levels each time. a is high about one
  // time in three, b about half the time.
  std::mt19937 rng(seed);
  std::vector<std::pair<int, int>> in;
  for (size_t i = 0; i < n; ++i) in.push_back({static_cast<int>(rng() % 3 == 0), static_cast<int>(rng() % 2)});
  return in;
}

struct BatchRun : ::testing::Test {
  Core core{65535};
  CaptureConsole out;
  QueueKeyboard keys;
  Design design;
  fs::path dir;

  void SetUp() override {
    // The process id and the test's name together keep tests that run at the same time out of each
    // other's directory.
    dir = fs::temp_directory_path() /
          ("velna_batch_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "t.ls") << "module t\n\na pin 1;\nb pin 2;\nq pin 14;\ny pin 15;\n\nequations\nend\n";
    fresh_run();
  }
  void TearDown() override { fs::remove_all(dir); }

  // A new program run: tables allocated afresh, the design laid out again.
  void fresh_run() {
    // The console pointer is set just below, so null means the first call, when there are no
    // tables to free yet.
    if (core.console != nullptr) free_all_tables(core);
    core.console = &out;
    core.keyboard = &keys;
    core.check_on = 0;
    // The capacities come before size_and_allocate, which sizes the tables by them.
    core.cap.SGIN = core.cap.SGUO = core.cap.SGSO = 10;
    core.cap.bitmap_kb = 1;
    size_and_allocate(core);
    design = Design{};
    // Signals are numbered inputs first, then the registered output, then the gate: a 0, b 1, q 2,
    // y 3. The fuse columns below use these numbers.
    design.input_count = 2;
    design.sout_count = 1;
    design.uout_count = 1;
    // Four signals give four columns in each half of a term, so a term takes 8 bits: 4 for true
    // values, 4 for complements.
    design.term_width = 4;
    design.base_name = "t";
    design.ls_file_name = (dir / "t.ls").string();
    design.source_count = 2;  // the start-up probe table follows the listing
    write_name(core, kInputNames, 0, "a");
    write_name(core, kInputNames, 1, "b");
    write_name(core, kSoutNames, 0, "q");
    write_name(core, kUoutNames, 0, "y");
    // Kind 1 makes q a registered output and kind 0 leaves y a plain gate; faults are accepted for
    // the first sort alone.
    write_word(core, kOutputKind, 0, 1);
    write_word(core, kOutputKind, 1, 0);
    write_word(core, kTermCount, 0, 2);
    write_word(core, kTermCount, 1, 1);
    write_u32(core, kFirstFuseBit, 0, 0);
    // q's two terms take 2 * 8 = 16 bits from bit 0, so y's term starts at bit 16. A change in q's
    // term count must move this start and the fuse bits of y.
    write_u32(core, kFirstFuseBit, 1, 16);
    // q term 0: a & !q; term 1: !a & q; y term 0: q & b (true half at T, complement at T + 4).
    for (uint32_t bit : {0u, 4u + 2u, 8u + 4u + 0u, 8u + 2u, 16u + 2u, 16u + 1u}) set_fuse(core, kFuseMap, bit, 1);
    out.text.clear();
  }

  std::string path(const char* name) const { return (dir / name).string(); }
  void write(const char* name, const std::string& text) const { std::ofstream(dir / name, std::ios::binary) << text; }

  // Runs the batch with standard error captured and hands it over if asked. It also checks after
  // each run, failed ones included, that the core has its own console and keyboard back.
  int run(const PortOptions& o, std::string* err = nullptr) {
    ::testing::internal::CaptureStderr();
    int code = run_batch(core, design, o);
    std::string e = ::testing::internal::GetCapturedStderr();
    if (err != nullptr) *err = e;
    EXPECT_EQ(core.console, &out);  // restored
    EXPECT_EQ(core.keyboard, &keys);
    return code;
  }
};

TEST_F(BatchRun, LongRunCarriesRegistersAcrossBlocksAndMatchesTheModel) {
  // 1000 vectors make blocks of 400, 400 and 200, and two outputs give 2000 compared values. A
  // register that restarted at vector 400 or 800 would show up as mismatches.
  write("in.tv", test_vectors(model(random_inputs(1000, 1))));
  PortOptions o;
  o.sim = path("in.tv");
  o.check = true;
  std::string err;
  EXPECT_EQ(run(o, &err), 0) << out.text << err;
  EXPECT_NE(out.text.find("simulated 1000 vectors in 3 blocks\n"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("check: 0 mismatches in 2000 compared values\n"), std::string::npos) << out.text;
  EXPECT_EQ(err, "");
}

TEST_F(BatchRun, MismatchesAreListedAndGiveExitCodeTwo) {
  std::vector<Vector> v = model(random_inputs(900, 2));
  // One wrong value goes into block 0 and one into block 1, so the second message also proves that
  // numbers run over the whole run.
  v[3].q ^= 1;
  v[517].y ^= 1;
  std::string text = test_vectors(v);
  write("in.tv", text);
  PortOptions o;
  o.sim = path("in.tv");
  o.check = true;
  EXPECT_EQ(run(o), 2);
  // v[3].q already holds the flipped value, so the simulator must report its opposite.
  EXPECT_NE(out.text.find("mismatch at vector 3: q expected " + std::to_string(v[3].q) + " got " +
                          std::to_string(!v[3].q) + "\n"),
            std::string::npos)
      << out.text;
  EXPECT_NE(out.text.find("mismatch at vector 517: y expected " + std::to_string(v[517].y) + " got " +
                          std::to_string(!v[517].y) + "\n"),
            std::string::npos);
  EXPECT_EQ(count_of(out.text, "mismatch at"), 2u);
  EXPECT_NE(out.text.find("check: 2 mismatches in 1800 compared values"), std::string::npos);

  // Don't-care values are not compared.
  fresh_run();
  // The three characters before the closing bracket are the expected q,y pair. Both spellings of
  // don't-care are tried; four values drop out, so 1800 becomes 1796.
  size_t line = text.find("] ; \" 517");
  text.replace(line - 3, 3, "X,X");
  line = text.find("] ; \" 3\n");
  text.replace(line - 3, 3, ".X.,.X.");
  write("in.tv", text);
  EXPECT_EQ(run(o), 0) << out.text;
  EXPECT_NE(out.text.find("check: 0 mismatches in 1796 compared values"), std::string::npos) << out.text;
}

TEST_F(BatchRun, BlockFileOfTheRunReadsBackWithoutMismatch) {
  write("in.tv", test_vectors(model(random_inputs(1234, 3))));
  // The first run has no check: it only produces the file that the second run reads as its
  // stimulus.
  PortOptions o;
  o.sim = path("in.tv");
  o.out = path("run.blk");
  ASSERT_EQ(run(o), 0) << out.text;
  std::string blk = read_bytes(dir / "run.blk");
  EXPECT_EQ(blk.rfind("\r\ntest_vectors\r\n\r\n([a,b] -> [q,y])\r\n", 0), 0u) << blk.substr(0, 80);
  EXPECT_EQ(count_of(blk, "] ; \""), 1234u);
  // The number 1233 on the last line shows that the numbering does not restart in the four blocks,
  // and the single header that they form one section.
  EXPECT_NE(blk.find("] ; \" 1233\r\n\r\nend\r\n"), std::string::npos);
  EXPECT_EQ(count_of(blk, "test_vectors"), 1u);

  fresh_run();
  PortOptions back;
  back.sim = path("run.blk");
  back.check = true;
  EXPECT_EQ(run(back), 0) << out.text;
  EXPECT_NE(out.text.find("check: 0 mismatches in 2468 compared values"), std::string::npos) << out.text;
}

TEST_F(BatchRun, FaultsInvertTheRegisterAtTheirVectorOnly) {
  auto inputs = random_inputs(900, 4);
  // The faults fall in the first block, in the second and on the very last vector, 899, which is
  // still a valid place.
  write("in.tv", test_vectors(model(inputs, {5, 450, 899})));
  PortOptions o;
  o.sim = path("in.tv");
  o.check = true;
  o.fault = "q@5,q@450,q@899";
  EXPECT_EQ(run(o), 0) << out.text;

  fresh_run();
  // The expected values now come from a model without faults, while the run still inverts q at
  // 450.
  write("in.tv", test_vectors(model(inputs)));
  o.fault = "q@450";
  EXPECT_EQ(run(o), 2);  // the fault changes q from vector 450 on
}

TEST_F(BatchRun, BadFaultsAndOptionsAreRefused) {
  write("in.tv", test_vectors(model(random_inputs(20, 5))));
  write("nohead.tv", "[0,1] -> [1,1];\n");
  // The bracket in the comment must not be taken for a vector, or the file would not count as
  // empty.
  write("novec.tv", "test_vectors ([a,b] -> [q,y])\n\" no vectors [yet]\n");
  // The two constructors differ by one argument: with four the last is the message, with five the
  // fourth is an extra option and the fifth the message.
  struct Case {
    const char* sim;
    const char* fault;
    bool check;
    const char* option;  // one more option (or the message when there is none)
    const char* message = nullptr;
    Case(const char* s, const char* f, bool c, const char* m) : sim(s), fault(f), check(c), option(nullptr), message(m) {}
    Case(const char* s, const char* f, bool c, const char* o, const char* m) : sim(s), fault(f), check(c), option(o), message(m) {}
  } cases[] = {
      {"in.tv", "y@3", false, "y is not a registered output"},
      {"in.tv", "zz@3", false, "zz is not a registered output"},
      {"in.tv", "q@20", false, "beyond the last vector (19)"},
      {"in.tv", "q@x", false, "bad vector number"},
      {"in.tv", "q", false, "is not NAME@VECTOR"},
      {"", "", true, "--check needs --sim"},
      {"missing.tv", "", false, "cannot read"},
      {"nohead.tv", "", false, "no test_vectors header"},
      {"novec.tv", "q@0", false, "novec.tv has no vectors to set a fault in"},
      {"novec.tv", "", true, "novec.tv has no vectors to check"},  // no compared value is no pass
      {"missing.tv", "", false, "missing.tv: No such file or directory"},
      {"in.tv", "", false, "--probe=/dev/zero", "cannot read /dev/zero: a word longer than 4096 bytes: not a table file"},
      {"in.tv", "", false, "--mark=/dev/zero", "cannot read /dev/zero: a word longer than 4096 bytes: not a table file"},
      {"in.tv", "", false, "--mark=missing.mrk", "missing.mrk: No such file or directory"},
      {"novec.tv", "", false, "--tex=never.tex", "--tex: the run has no block (" },
      {"novec.tv", "", false, "--svg=never.svg", "--svg: the run has no block ("},
  };
  for (const Case& c : cases) {
    fresh_run();
    PortOptions o;
    if (*c.sim) o.sim = path(c.sim);
    o.fault = c.fault;
    o.check = c.check;
    // Every case names a block file, so a run that is refused late would be caught leaving it.
    o.out = path("never.blk");
    if (c.option) {
      const std::string option = c.option;
      const std::string value = option.substr(option.find('=') + 1);
      // An absolute path such as /dev/zero is kept; other names are placed in the test's
      // directory.
      const std::string file = value[0] == '/' ? value : path(value.c_str());
      // The probe file goes with a test vector output, which must not appear either when the probe
      // file is refused.
      if (option.rfind("--probe=", 0) == 0) o.probe = file, o.vectors = path("never.tv");
      if (option.rfind("--mark=", 0) == 0) o.mark = file;
      if (option.rfind("--tex=", 0) == 0) o.tex = file;
      if (option.rfind("--svg=", 0) == 0) o.svg = file;
    }
    std::string err;
    EXPECT_EQ(run(o, &err), 1) << c.message;
    EXPECT_EQ(err.rfind("zuvurud: ", 0), 0u) << err;
    // Cases check for part of the message, while the line count below makes sure that nothing else
    // is printed with it.
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(count_of(err, "\n"), 1u) << err;
    for (const char* never : {"never.blk", "never.tv", "never.tex", "never.svg"}) EXPECT_FALSE(fs::exists(dir / never)) << never;
  }
}

TEST_F(BatchRun, DirectoriesAreNoInputFiles) {
  write("in.tv", test_vectors(model(random_inputs(20, 12))));
  fs::create_directory(dir / "sub");
  // Pointers to members let one loop put the directory in place of each input file in turn.
  for (std::string PortOptions::*field : {&PortOptions::sim, &PortOptions::probe, &PortOptions::mark}) {
    fresh_run();
    PortOptions o;
    o.sim = path("in.tv");
    o.vectors = path("v.tv");
    // In the first round this overwrites the valid stimulus set above; in the others the stimulus
    // stays good and the directory is the sole fault.
    o.*field = path("sub");
    std::string err;
    EXPECT_EQ(run(o, &err), 1);
    EXPECT_EQ(err.rfind("zuvurud: cannot read " + path("sub"), 0), 0u) << err;
    EXPECT_EQ(count_of(err, "\n"), 1u) << err;
  }
}

TEST_F(BatchRun, UnknownInputColumnsAreAWarningOnly) {
  // With zz and ww skipped the vectors are a = 1, b = 0, giving q = 1, y = 0, then a = 0, b = 1,
  // giving q = 1, y = 1. Reading zz as b would make the first y 1 and fail the check.
  write("in.tv", "test_vectors\n([a,zz,b,ww] -> [q,y])\n[1,1,0,0] -> [1,0];\n[0,0,1,1] -> [1,1];\n");
  PortOptions o;
  o.sim = path("in.tv");
  o.check = true;
  std::string err;
  EXPECT_EQ(run(o, &err), 0) << out.text;
  // The warning is the whole error output and names the columns in header order.
  EXPECT_EQ(err, "zuvurud: warning: " + path("in.tv") + ": columns that name no input are skipped: zz, ww\n");
  EXPECT_NE(out.text.find("check: 0 mismatches in 4 compared values"), std::string::npos) << out.text;
}

TEST_F(BatchRun, NothingHalfWrittenIsLeftBehind) {
  write("in.tv", test_vectors(model(random_inputs(30, 6))));
  PortOptions o;
  o.sim = path("in.tv");
  o.out = path("good.blk");
  o.vcd = path("good.vcd");
  // The block file and the dump are asked for together with a mark file that does not exist, so
  // the failure comes from an input while outputs are pending.
  o.mark = path("missing.mrk");
  std::string err;
  EXPECT_EQ(run(o, &err), 1);
  EXPECT_NE(err.find("cannot read"), std::string::npos);

  fresh_run();
  o.mark.clear();
  o.vectors = (dir / "no" / "such" / "dir.tv").string();
  EXPECT_EQ(run(o, &err), 1);
  EXPECT_NE(err.find("cannot create"), std::string::npos) << err;

  fresh_run();
  // Two options now name one output, which must be refused before either is written.
  o.vectors = o.vcd;
  EXPECT_EQ(run(o, &err), 1);
  EXPECT_NE(err.find("name the same file"), std::string::npos) << err;

  // The directory is not emptied by fresh_run(), so this one look covers all three failed runs.
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "t.ls" || name == "in.tv") << name;
  }

  fresh_run();
  o.vectors.clear();
  EXPECT_EQ(run(o), 0);
  EXPECT_TRUE(fs::exists(dir / "good.blk"));
  EXPECT_TRUE(fs::exists(dir / "good.vcd"));
  // The four entries are t.ls, in.tv and the two outputs; a leftover temporary file would make it
  // five.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 4);
}

TEST_F(BatchRun, OutputsThatAreNoRegularFilesAreWrittenDirectly) {
  write("in.tv", test_vectors(model(random_inputs(30, 10))));
  PortOptions o;
  o.sim = path("in.tv");
  o.out = path("run.blk");
  ASSERT_EQ(run(o), 0);
  // The same run into a regular file gives the bytes that the FIFO and the links must receive.
  const std::string want = read_bytes(dir / "run.blk");

  // A FIFO: the reader gets the block file, and the FIFO stays a FIFO. (The test holds the FIFO
  // open for writing as well until the run is over, so that no open waits for ever.)
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  // Opened without blocking, as no writer exists yet; with this reader in place the write open
  // below returns at once. Blocking mode is then restored, so the reader thread waits for data.
  const int in = ::open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  const int hold = ::open(path("pipe").c_str(), O_WRONLY);
  ASSERT_GE(in, 0);
  ASSERT_GE(hold, 0);
  ::fcntl(in, F_SETFL, 0);
  std::string got;
  // The reader needs a thread: a FIFO holds a limited amount, and the run would stall on a full
  // one if nobody read.
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
    ::close(in);
  });
  fresh_run();
  o.out = path("pipe");
  EXPECT_EQ(run(o), 0);
  ::close(hold);
  // read() returns 0 once no writer is left, so the join comes after hold is closed; the other way
  // round it would wait for ever.
  reader.join();
  EXPECT_EQ(got, want);
  EXPECT_TRUE(fs::is_fifo(dir / "pipe"));

  // A symbolic link keeps pointing at its file, which is replaced; a dangling one gets its file.
  write("target.blk", "old");
  fs::create_symlink("target.blk", dir / "link.blk");
  // The target goes through sub, which is created next and must exist before the run, or the path
  // could not be resolved. It ends up as new.blk in the test's directory.
  fs::create_symlink("sub/../new.blk", dir / "dangling.blk");
  fs::create_directory(dir / "sub");
  for (const char* name : {"link.blk", "dangling.blk"}) {
    fresh_run();
    o.out = path(name);
    EXPECT_EQ(run(o), 0) << name;
    // Replacing the link itself by a regular file would also give the right bytes when read, so
    // the link is checked separately.
    EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
  }
  EXPECT_EQ(read_bytes(dir / "target.blk"), want);
  EXPECT_EQ(read_bytes(dir / "new.blk"), want);
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(BatchRun, OutputsThatWouldReplaceAnInputAreRefused) {
  const std::string text = test_vectors(model(random_inputs(30, 11)));
  write("in.tv", text);
  write("probe.prb", "q y ");
  // A second name for the stimulus: comparing the option texts alone would not show that they mean
  // the same file.
  fs::create_symlink("in.tv", dir / "alias.tv");
  struct Case {
    std::string PortOptions::*field;
    const char* name;
    const char* message;
  } cases[] = {
      {&PortOptions::out, "in.tv", "--out="},
      {&PortOptions::vcd, "alias.tv", "--vcd="},
      {&PortOptions::vectors, "probe.prb", "--vectors="},
  };
  for (const Case& c : cases) {
    fresh_run();
    PortOptions o;
    o.sim = path("in.tv");
    o.probe = path("probe.prb");
    o.*c.field = path(c.name);
    std::string err;
    EXPECT_EQ(run(o, &err), 1) << c.name;
    EXPECT_NE(err.find(std::string(c.message) + path(c.name) + " would replace the input file "), std::string::npos) << err;
    // The refusal must come before the output is opened, since opening it for writing could
    // already have emptied the input.
    EXPECT_EQ(read_bytes(dir / "in.tv"), text);
  }
  fresh_run();
  PortOptions o;
  o.sim = path("in.tv");
  o.out = path("a.blk");
  // The same path spelled with an extra dot. Neither output exists yet, so the clash cannot be
  // found by comparing existing files.
  o.vcd = (dir / "." / "a.blk").string();
  std::string err;
  EXPECT_EQ(run(o, &err), 1);
  EXPECT_NE(err.find("name the same file"), std::string::npos) << err;
}

TEST_F(BatchRun, ValueChangeDumpOfTheWholeRun) {
  auto vectors = model(random_inputs(450, 7));
  write("in.tv", test_vectors(vectors));
  PortOptions o;
  o.sim = path("in.tv");
  o.vcd = path("run.vcd");
  ASSERT_EQ(run(o), 0);
  std::string vcd = read_bytes(dir / "run.vcd");
  EXPECT_NE(vcd.find("$scope module t $end\n$var wire 1 ! a $end\n$var wire 1 \" b $end\n"
                     "$var wire 1 # q $end\n$var wire 1 $ y $end\n$upscope $end\n"),
            std::string::npos)
      << vcd.substr(0, 400);
  EXPECT_EQ(vcd.find('\r'), std::string::npos);
  // A vector takes 10 time units, so 450 vectors end at 4500.
  EXPECT_NE(vcd.find("\n#4500\n"), std::string::npos);
  // q's value at every vector, replayed from the changes.
  std::istringstream in(vcd.substr(vcd.find("$dumpvars")));
  std::string line;
  // The text starts at $dumpvars, behind the #0 line, so the time has to start at 0 here.
  long t = 0;
  char q = '?';
  std::vector<char> q_at(450, '?');
  while (std::getline(in, line)) {
    // This test comes first because q's identifier is also #: a line that starts with it is a
    // time, one that ends with it, such as 1#, is a change of q.
    if (line[0] == '#') {
      t = std::stol(line.substr(1));
      continue;
    }
    if (line.size() == 2 && line[1] == '#') q = line[0];
    // Times such as 15 are clock halves and belong to no vector start. Another wire's line may
    // store the old q first; q's own line at the same time then overwrites it. The bound keeps the
    // closing 4500 out.
    if (t % 10 == 0 && t / 10 < 450) q_at[t / 10] = q;
  }
  for (size_t v = 0; v < 450; ++v) {
    // Vector 0 has its value from $dumpvars, so v - 1 is not reached with v at 0.
    if (q_at[v] == '?') q_at[v] = q_at[v - 1];  // no change at this vector
    ASSERT_EQ(q_at[v], vectors[v].q ? '1' : '0') << v;
  }
  if (std::system("command -v vcd2fst >/dev/null 2>&1") == 0) {
    std::string cmd = "vcd2fst '" + path("run.vcd") + "' '" + path("run.fst") + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
}

TEST_F(BatchRun, ProbedTestVectorsAreNumberedOverTheWholeRun) {
  write("in.tv", test_vectors(model(random_inputs(410, 8))));
  // The table lists y before q, yet the header must give q before y; with no input probed the
  // input brackets stay empty.
  std::string probe = "y q ";
  for (int r = 2; r < 30; ++r) probe += "* ";
  write("probe.prb", probe);
  PortOptions o;
  o.sim = path("in.tv");
  o.vectors = path("out.tv");
  o.probe = path("probe.prb");
  ASSERT_EQ(run(o), 0) << out.text;
  std::string tv = read_bytes(dir / "out.tv");
  EXPECT_NE(tv.find("([] -> [q,y])"), std::string::npos) << tv.substr(0, 200);
  // 410 vectors go ten past the first block, so the last number, 409, shows that numbering
  // continues there.
  EXPECT_EQ(count_of(tv, "] ; \""), 410u);
  EXPECT_NE(tv.find("\r\n[] -> ["), std::string::npos);
  EXPECT_NE(tv.find("] ; \" 409\r\n\r\nend\r\n"), std::string::npos);
}

TEST_F(BatchRun, MarkConditionReportCountsHitsAndPassesPerBlock) {
  auto vectors = model(random_inputs(700, 9));
  write("in.tv", test_vectors(vectors));
  // BP1: q high and b high, pass count 2.
  std::string mrk = "q b ";
  // The file is 90 names, then 100 rows of nine numbers, then 20 pass counts, all separated by
  // blanks; the unused places are filled so that the later ones keep their position.
  for (int m = 2; m < 90; ++m) mrk += "* ";
  for (int m = 0; m < 100; ++m)
    for (int w = 1; w <= 9; ++w) mrk += (m < 2 && w <= 2) ? "  1 " : "  0 ";
  mrk += "  2 ";
  for (int i = 1; i < 20; ++i) mrk += "  0 ";
  write("marks.mrk", mrk);
  uint64_t hits = 0, marked = 0;
  std::string first = "";
  int in_block = 0;
  for (size_t v = 0; v < vectors.size(); ++v) {
    // The passes are counted anew in each block. With a pass count of 2 the first two hits of a
    // block are passed over and the third is marked; hits itself runs on over both blocks.
    if (v % 400 == 0) in_block = 0;
    if (vectors[v].q && vectors[v].b) {
      ++hits;
      if (in_block++ >= 2) {
        // The report lists at most the first ten marked vectors, while the total goes on counting.
        if (marked++ < 10) first += " " + std::to_string(v);
      }
    }
  }
  PortOptions o;
  o.sim = path("in.tv");
  o.mark = path("marks.mrk");
  ASSERT_EQ(run(o), 0) << out.text;
  EXPECT_NE(out.text.find("mark BP1: " + std::to_string(hits) + " hits, " + std::to_string(marked) +
                          " marked, first at" + first + "\n"),
            std::string::npos)
      << out.text;
  // A breakpoint without a condition must get no line of its own.
  EXPECT_EQ(count_of(out.text, "mark BP"), 1u);
}

TEST_F(BatchRun, WithoutStimulusOneBlockOfTheStartUpInputsIsSimulated) {
  PortOptions o;
  o.out = path("zero.blk");
  ASSERT_EQ(run(o), 0);
  EXPECT_NE(out.text.find("simulated 400 vectors in 1 block\n"), std::string::npos) << out.text;
  std::string blk = read_bytes(dir / "zero.blk");
  // a and b start low, so q holds its initial 0 and y = q & b stays 0 as well.
  EXPECT_EQ(count_of(blk, "[0,0] -> [0,0] ; \""), 400u);
}

// A run of more than one block is read, simulated and written on three threads: what it leaves
// must be what the blocks taken one after another leave, to the last byte and console line,
// however the run ends.
TEST_F(BatchRun, PipelinedRunsLeaveWhatSerialRunsLeave) {
  ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);  // the dump's date
  // Describes one run that is made twice. Names that start with a slash are used as they are,
  // others are placed in the test's directory.
  struct Case {
    const char* what;
    size_t vectors;
    std::set<uint64_t> faults;  // of q
    std::string out, tex, block;
    size_t cut = 0;  // bytes cut off the end of the stimulus
  };
  const Case cases[] = {
      {"one block", 400, {}, "run.blk", "", ""},
      {"two blocks exactly", 800, {401}, "run.blk", "", ""},
      {"five blocks", 2000, {5, 799, 1600}, "run.blk", "run.tex", "3"},
      {"a stimulus cut mid-line in its fourth block", 2000, {}, "run.blk", "", "", 11111},
      {"the block file cannot be written", 2000, {}, "/dev/full", "", ""},
      {"the drawing of block 2 cannot be written", 2000, {}, "pipe", "/dev/full", "2"},
      {"a fault beyond the end of a piped stimulus", 2000, {2000}, "pipe", "", ""},
  };
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  for (const Case& c : cases) {
    std::vector<Vector> v = model(random_inputs(c.vectors, 12), c.faults);
    std::string faults;
    for (uint64_t f : c.faults) faults += (faults.empty() ? "q@" : ",q@") + std::to_string(f);
    // The stimulus is piped in the one case that has both faults and the FIFO. Its fault at 2000
    // lies just past the last vector, 1999, and the vectors cannot be counted beforehand.
    const bool piped_stimulus = !c.faults.empty() && c.out == "pipe";
    for (size_t k : {3u, 517u, 1234u, 1999u})  // mismatches in several blocks, listed in order
      if (k < v.size()) v[k].y ^= 1;
    std::string text = test_vectors(v);
    // For the cut case: 5 bytes of ending and 462 lines of 24 bytes make 11093, so 18 more come
    // off vector 1537, leaving its first 6 bytes. That vector lies in 1200 to 1599, the fourth
    // block.
    write("in.tv", text.substr(0, text.size() - c.cut));
    struct Outcome {
      int code = 0;
      std::string console, err, piped;
      std::vector<std::string> files;
    } outcome[2];
    for (bool pipeline : {false, true}) {
      // The flag doubles as the index: 0 is the serial reference, 1 the threaded run.
      Outcome& r = outcome[pipeline];
      fresh_run();
      PortOptions o;
      o.sim = piped_stimulus ? "/dev/stdin" : path("in.tv");
      o.check = true;
      o.fault = faults;
      o.out = c.out.empty() || c.out[0] == '/' ? c.out : path(c.out.c_str());
      o.vectors = path("run.tv");
      o.vcd = path("run.vcd");
      o.tex = c.tex.empty() || c.tex[0] == '/' ? c.tex : path(c.tex.c_str());
      o.block = c.block;
      o.pipeline = pipeline ? PortOptions::Pipeline::threads : PortOptions::Pipeline::serial;
      // A FIFO for the block file: read on a thread; the test holds it open for writing too.
      const int in = ::open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
      // The FIFO is opened in every case, also where the run does not use it; the reader then ends
      // with no bytes once hold is closed.
      const int hold = ::open(path("pipe").c_str(), O_WRONLY);
      ::fcntl(in, F_SETFL, 0);
      std::thread reader([&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;) r.piped.append(buffer, static_cast<size_t>(n));
      });
      // Standard input: the stimulus through a pipe, which is read once, without counting.
      int feed[2];
      ASSERT_EQ(::pipe(feed), 0);
      // Descriptor 0 is process-wide, so the original is kept and put back after the run for the
      // cases and tests that follow.
      const int saved_stdin = ::dup(0);
      ::dup2(feed[0], 0);
      ::close(feed[0]);
      // The bytes are captured by value, as the thread needs its own copy. Without a piped
      // stimulus they are empty, and the thread just closes its end.
      std::thread feeder([&, bytes = piped_stimulus ? read_bytes(dir / "in.tv") : ""] {
        for (size_t at = 0; at < bytes.size();) {
          const ssize_t n = ::write(feed[1], bytes.data() + at, bytes.size() - at);
          if (n <= 0) break;
          at += static_cast<size_t>(n);
        }
        ::close(feed[1]);
      });
      r.code = run(o, &r.err);
      ::dup2(saved_stdin, 0);  // the feeder's write fails once the pipe has no reader
      ::close(saved_stdin);
      // Standard input is restored before this join: that drops the pipe's last read end, so a
      // feeder stuck on a full pipe is released when the run stopped reading early.
      feeder.join();
      ::close(hold);
      // Again hold must be closed first, and r.piped may be compared only after this join, as the
      // thread appends to it until then.
      reader.join();
      ::close(in);
      r.console = out.text;
      for (const char* name : {"run.blk", "run.tv", "run.vcd", "run.tex"}) {
        r.files.push_back(fs::exists(dir / name) ? read_bytes(dir / name) : "(none)");
        // Removed so that the second run cannot be credited with a file that the first one left.
        fs::remove(dir / name);
      }
    }
    EXPECT_EQ(outcome[1].code, outcome[0].code) << c.what;
    EXPECT_EQ(outcome[1].console, outcome[0].console) << c.what;
    EXPECT_EQ(outcome[1].err, outcome[0].err) << c.what;
    EXPECT_EQ(outcome[1].piped, outcome[0].piped) << c.what;
    // A missing file is recorded as (none), so both runs must also agree on which files exist.
    for (size_t f = 0; f < outcome[0].files.size(); ++f) EXPECT_EQ(outcome[1].files[f], outcome[0].files[f]) << c.what << " " << f;
    // The runs went where they should.
    const Outcome& r = outcome[1];
    // These are the three failing cases. Index 0 is run.blk, which must be absent in all of them.
    if (c.out == "/dev/full" || c.tex == "/dev/full" || c.out == "pipe") {
      EXPECT_EQ(r.code, 1) << c.what << r.err;
      EXPECT_EQ(r.files[0], "(none)") << c.what;
    } else {
      // The other runs finish, and the y flipped at vector 3 gives each of them exit code 2.
      EXPECT_EQ(r.code, 2) << c.what << r.err;
      EXPECT_NE(r.files[0], "(none)") << c.what;
    }
    if (c.vectors > 1234) {
      EXPECT_NE(r.console.find("mismatch at vector 517: y"), std::string::npos) << c.what << r.console;
      // find() returns npos, the largest value, when vector 1234 is not listed, so a run that ends
      // before it also passes; a list out of order does not.
      EXPECT_LT(r.console.find("vector 517:"), r.console.find("vector 1234:")) << c.what;
    }
  }
  ::unsetenv("SOURCE_DATE_EPOCH");
}

// The mark check sets hit bits in the input rows it marks, which every block's preparation
// clears: a block read ahead must not bring back the hits of the blocks before. Here y is !b, b
// is no column of the stimulus (it keeps its start-up low), and BP1 marks b at every vector; a
// hit left in b's byte would make its complement fail.
TEST_F(BatchRun, PipelinedBlocksStartWithoutTheMarksOfEarlierBlocks) {
  std::string tv = "test_vectors\n([a] -> [y])\n";
  // a is high in every third vector merely to vary the input; y does not depend on it. 1200
  // vectors fill three blocks, so two of them follow marked ones.
  for (int v = 0; v < 1200; ++v) tv += v % 3 ? "[0] -> [1];\n" : "[1] -> [1];\n";
  write("in.tv", tv);
  std::string mrk = "b ";  // BP1: b low
  for (int m = 1; m < 90; ++m) mrk += "* ";
  for (int m = 0; m < 100; ++m)
    for (int w = 1; w <= 9; ++w) mrk += m == 0 && w == 1 ? "  1 " : "  0 ";
  for (int i = 0; i < 20; ++i) mrk += "  0 ";
  write("marks.mrk", mrk);
  std::string blocks[2];
  for (bool pipeline : {false, true}) {
    fresh_run();
    // fresh_run() lays out y = q & b again, so the change is made in each round: bits 18 and 17
    // for q and b go, and bit 16 + 4 + 1 = 21 selects the complement of b.
    for (uint32_t bit : {16u + 2u, 16u + 1u}) set_fuse(core, kFuseMap, bit, 0);  // y = !b
    set_fuse(core, kFuseMap, 16u + 4u + 1u, 1);
    PortOptions o;
    o.sim = path("in.tv");
    o.mark = path("marks.mrk");
    o.check = true;
    o.out = path("run.blk");
    o.pipeline = pipeline ? PortOptions::Pipeline::threads : PortOptions::Pipeline::serial;
    EXPECT_EQ(run(o), 0) << "pipeline " << pipeline << "\n" << out.text;
    EXPECT_NE(out.text.find("check: 0 mismatches in 1200 compared values"), std::string::npos) << out.text;
    blocks[pipeline] = read_bytes(dir / "run.blk");
  }
  // The check covers y alone, while the block files would also show a difference in the other
  // printed values.
  EXPECT_EQ(blocks[1], blocks[0]);
}

}  // namespace
}  // namespace velna
