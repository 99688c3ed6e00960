// The store's length rules, table sizes, allocation order and the failure path.
#include <gtest/gtest.h>

#include <numeric>

#include "platform/encoding.h"
#include "store/store.h"

namespace velna {
namespace {

// Each test gets a 2 KB block whose byte i is i * 7 + 1, cut to 8 bits. Neighbouring bytes differ,
// so a move that is off by one place is visible.
struct XmsFixture : ::testing::Test {
  Xms xms{1024};
  uint16_t h = 0;
  void SetUp() override {
    // OddLengthsLoseOneByte calls SetUp again within a test, so the earlier block is given back
    // first; a handle of 0 means there is none yet.
    if (h) xms.xms_free(h);
    uint32_t r = xms.xms_allocate(2);
    // The low word of the result is 1 on success, and the high word is the handle.
    ASSERT_EQ(r & 0xFFFF, 1u);
    h = static_cast<uint16_t>(r >> 16);
    auto b = xms.block(h);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
  }
};

TEST_F(XmsFixture, OneByteReadDeliversTheNextByteToo) {
  // Bytes 10 and 11 of the pattern are 71 and 78; both reach the buffer although the length is 1.
  xms.store_read(h, 1, 10);
  EXPECT_EQ(xms.xfer_buffer[0], static_cast<uint8_t>(10 * 7 + 1));
  EXPECT_EQ(xms.xfer_buffer[1], static_cast<uint8_t>(11 * 7 + 1));
}

TEST_F(XmsFixture, OneByteWriteKeepsTheNextByteAndLeavesItInTheBuffer) {
  xms.xfer_buffer[0] = 0xAB;
  xms.xfer_buffer[1] = 0xCD;
  // The second buffer byte is not written: 0xCD is replaced by what the block holds at 21, which
  // is 148. A caller must not expect its own second byte to survive a one-byte write.
  xms.store_write(h, 1, 20);
  auto b = xms.block(h);
  EXPECT_EQ(b[20], 0xAB);
  EXPECT_EQ(b[21], static_cast<uint8_t>(21 * 7 + 1));
  EXPECT_EQ(xms.xfer_buffer[1], static_cast<uint8_t>(21 * 7 + 1));
}

// Odd lengths lose their last byte: a 35-byte move moves 34.
TEST_F(XmsFixture, OddLengthsLoseOneByte) {
  struct Case {
    uint32_t length, moved;
  } cases[] = {{35, 34}, {3, 2}, {0, 0}, {2, 2}, {410, 410}, {111, 110}};
  for (const Case& c : cases) {
    // Fills a fresh block with the pattern, since the case before has written 0x55 into the old
    // one.
    SetUp();
    xms.xfer_buffer.fill(0xEE);
    xms.store_read(h, c.length, 100);
    // Looks one byte past the length. For 35, bytes 0 to 33 are moved, while 34 and 35 have to
    // keep what they held.
    for (uint32_t i = 0; i < c.length + 1; ++i) {
      uint8_t want = i < c.moved ? static_cast<uint8_t>((100 + i) * 7 + 1) : 0xEE;
      ASSERT_EQ(xms.xfer_buffer[i], want) << "read length " << c.length << " byte " << i;
    }
    auto b = xms.block(h);
    // A copy, because b looks into the block itself and would show the new bytes after the write.
    std::vector<uint8_t> before(b.begin(), b.end());
    xms.xfer_buffer.fill(0x55);
    xms.store_write(h, c.length, 300);
    for (uint32_t i = 0; i < c.length + 1; ++i) {
      uint8_t want = i < c.moved ? 0x55 : before[300 + i];
      ASSERT_EQ(b[300 + i], want) << "write length " << c.length << " byte " << i;
    }
  }
}

TEST_F(XmsFixture, MovesOutsideTheBlockDoNothing) {
  xms.xfer_buffer.fill(0x77);
  // One of the four bytes lies inside the block, yet not even that one is moved: a move is done
  // whole or not at all.
  xms.store_read(h, 4, 2047);  // crosses the end of the 2 KB block
  EXPECT_EQ(xms.xfer_buffer[0], 0x77);
  EXPECT_NE(xms.xms_error & 0xFF, 0);
  xms.store_write(h, 2, 4000);
  // In 32 bits this offset plus the length wraps around to 1, so a plain comparison of the sum
  // with the block size would let it through.
  xms.store_read(h, 2, 0xFFFFFFFFu);
  xms.store_read(static_cast<uint16_t>(h + 5), 2, 0);  // unknown handle
  EXPECT_EQ(xms.xfer_buffer[0], 0x77);
}

TEST(Xms, PoolAccounting) {
  Xms xms(100);
  // Both words of the answer give the free KB, here 100 and after the allocation 40.
  EXPECT_EQ(xms.xms_query_free(), 100u | (100u << 16));
  uint32_t a = xms.xms_allocate(60);
  ASSERT_EQ(a & 0xFFFF, 1u);
  EXPECT_EQ(xms.xms_query_free(), 40u | (40u << 16));
  // On a refusal the low word is 0 and the high word carries the error code, so the caller must
  // test the low word before using the high one as a handle.
  EXPECT_EQ(xms.xms_allocate(41), static_cast<uint32_t>(kXmsErrorNoMemory) << 16);
  EXPECT_EQ(xms.xms_error & 0xFF, kXmsErrorNoMemory);
  EXPECT_EQ(xms.xms_free(static_cast<uint16_t>(a >> 16)) & 0xFFFF, 1u);
  EXPECT_EQ(xms.xms_query_free() & 0xFFFF, 100u);
}

// A pool of 0 KB stands for a missing driver. Unlike a refused allocation, it answers plain 0 and
// leaves xms_error as it was.
TEST(Xms, NoDriverAnswersZeroAndKeepsTheErrorCode) {
  Xms xms(0);
  xms.xms_error = 0x1234;
  EXPECT_EQ(xms.xms_query_free(), 0u);
  EXPECT_EQ(xms.xms_allocate(1), 0u);
  EXPECT_EQ(xms.xms_error, 0x1234);
}

struct CoreFixture : ::testing::Test {
  CaptureConsole out;
  QueueKeyboard keys;
  // The fixture owns the console and the keyboard and the Core just points to them. Attach before
  // size_and_allocate, which prints the capacity lines.
  void attach(Core& core) {
    core.console = &out;
    core.keyboard = &keys;
  }
};

TEST_F(CoreFixture, DefaultTableSizesAndCapacityLines) {
  Core core(65535);
  attach(core);
  size_and_allocate(core);
  // Sizes in KB by table index. The 121 is the history: 410 bytes for each of 300 signals are
  // 123000 bytes, 120 whole KB, plus 1.
  const int16_t want[] = {33, 121, 41, 41, 41, 11, 11, 4, 4, 4, 1, 1, 1, 4, 11, 1, 1, 2, 1, 1, 1, 15};
  for (int i = 0; i < kTableCount; ++i) EXPECT_EQ(core.table_kb[i], want[i]) << "table " << i;
  EXPECT_EQ(std::accumulate(core.table_kb.begin(), core.table_kb.end(), 0), 351);
  EXPECT_EQ(out.text, utf8_to_sjis("SGIN         100 個\nSGUO         100 個\nSGSO         100 個\n"
                                   "SGOUT        200 個\nSGALL        300 個\nBITMAPRANGE 327680 bit\n"));
  // Handles in index order, each block of its KB size, free memory refreshed.
  for (int i = 0; i < kTableCount; ++i) EXPECT_EQ(core.xms.block_kb(core.table_handle[i]), uint32_t(want[i]));
  EXPECT_EQ(core.xms_free_kb, 65535 - 351);
  free_all_tables(core);
  EXPECT_EQ(core.xms.xms_query_free() & 0xFFFF, 65535u);
}

TEST_F(CoreFixture, ZeroCapacitiesBecomeTenAndOneKilobyte) {
  Core core(65535);
  attach(core);
  core.cap.SGIN = 0;
  core.cap.SGUO = 0;
  core.cap.bitmap_kb = 0;
  size_and_allocate(core);
  EXPECT_EQ(core.cap.SGIN, 10);
  EXPECT_EQ(core.cap.SGUO, 10);
  // The two raised capacities and the default SGSO: 10 + 10 + 100.
  EXPECT_EQ(core.cap.SGALL, 120);
  // One KB of fuse map is 1024 bytes of 8 bits.
  EXPECT_EQ(core.cap.BITMAPRANGE, 8192u);
  EXPECT_EQ(core.cap.bitmap_bytes, 1024u);
}

TEST_F(CoreFixture, CapacitiesWhoseSumsWouldWrapAreRefusedBeforeAnyAllocation) {
  struct Case {
    uint16_t in, uo, so, kb;
    const char* message;
  } cases[] = {
      {3, 3, 65535, 40, "SGSO 65535 + SGUO 3 = 65538 outputs"},
      {2, 32767, 32767, 40, "SGIN 2 + SGOUT 65534 = 65536 signals"},
      {100, 100, 100, 65535, "a fuse map of 65535 KB"},
      {100, 100, 100, 32767, "a fuse map of 32767 KB"},
  };
  // The sums are one or a few above 65535, the most a 16-bit capacity can hold: 65535 + 3 would
  // wrap to 2, and 2 + 65534 to 0. Tables sized from such a sum would be far too small.
  for (const Case& c : cases) {
    Core core(65535);
    attach(core);
    core.cap.SGIN = c.in;
    core.cap.SGUO = c.uo;
    core.cap.SGSO = c.so;
    core.cap.bitmap_kb = c.kb;
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(size_and_allocate(core), FatalStop);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string("zuvurud: capacity too large: ") + c.message), std::string::npos) << err;
    EXPECT_EQ(out.text, "");  // no capacity lines
    EXPECT_EQ(core.xms.xms_query_free() & 0xFFFF, 65535u);  // nothing allocated
    // The console belongs to the fixture, not to the Core, so its text would carry over into the
    // next case.
    out.text.clear();
  }
  // The largest sums that fit are allocated as usual (when the store holds them).
  Core fits(65535);
  attach(fits);
  // 1 + 32767 + 32767 is exactly 65535, the largest SGALL that is accepted.
  fits.cap.SGIN = 1;
  fits.cap.SGUO = 32767;
  fits.cap.SGSO = 32767;
  size_and_allocate(fits);
  EXPECT_EQ(fits.cap.SGALL, 65535);
  EXPECT_EQ(fits.table_kb[kHistory], 410 * 65535 / 1024 + 1);
}

TEST_F(CoreFixture, DoubledCapacityThatDoesNotFitEndsTheRun) {
  Core core(65535);
  attach(core);
  size_and_allocate(core);
  EXPECT_EQ(doubled_capacity(core, 32767, "SGUO", "-o", 40000, "combinational outputs"), 65534);
  // The result is a single doubling; the count passed in only decides whether further doublings
  // could ever get above it. From 100 they reach 51200, which is more than 51000, and the next
  // step, 102400, is over 65535.
  EXPECT_EQ(doubled_capacity(core, 100, "SGUO", "-o", 51000, "combinational outputs"), 200);  // 51200 will do
  ::testing::internal::CaptureStderr();
  // The capacity must be above the count, not equal to it, so 51200 outputs are one too many.
  EXPECT_THROW(doubled_capacity(core, 100, "SGUO", "-o", 51200, "combinational outputs"), FatalStop);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "zuvurud: capacity too large: 51200 combinational outputs need SGUO above 51200, which doubling 100 does "
            "not reach within 65535 (-o)\n");
  EXPECT_EQ(core.xms.xms_query_free() & 0xFFFF, 65535u);  // released
}

TEST_F(CoreFixture, AllocationFailureReleasesTheTablesBeforeIt) {
  Core core(250);  // tables 0..3 take 236 KB, table 4 needs 41 more
  attach(core);
  try {
    size_and_allocate(core);
    FAIL() << "allocation should have failed";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.exit_code, 1);
  }
  EXPECT_NE(out.text.find(utf8_to_sjis("XMSにﾒﾓﾘを確保出来ない [a0]\n")), std::string::npos);
  // A failed allocation ends the run without waiting for a key, unlike fatal_stop called directly.
  EXPECT_EQ(out.text.find("PUSH any key"), std::string::npos);
  EXPECT_EQ(core.xms.xms_query_free() & 0xFFFF, 250u);  // everything given back
}

TEST_F(CoreFixture, FatalStopReleasesWaitsAndEndsWithCodeOne) {
  Core core(65535);
  attach(core);
  size_and_allocate(core);
  // Queued beforehand because fatal_stop waits for a key before it ends the run.
  keys.push('x');
  // Drops the capacity lines printed by the allocation, so the text can be compared as a whole.
  out.text.clear();
  try {
    fatal_stop(core);
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.exit_code, 1);
  }
  EXPECT_EQ(out.text, "\nPUSH any key\n");
  EXPECT_FALSE(keys.key_waiting());  // the key was taken
  EXPECT_EQ(core.xms.xms_query_free() & 0xFFFF, 65535u);
}

TEST_F(CoreFixture, ClearedTablesAndElementAccess) {
  Core core(65535);
  attach(core);
  size_and_allocate(core);
  write_name(core, kInputNames, 3, "abc");
  EXPECT_EQ(read_name(core, kInputNames, 3), "abc");
  // A record holds 34 characters of a name; the other six are cut off and must not spill into a
  // neighbouring record.
  write_name(core, kInputNames, 4, std::string(40, 'n'));
  EXPECT_EQ(read_name(core, kInputNames, 4), std::string(34, 'n'));
  EXPECT_EQ(read_name(core, kInputNames, 3), "abc");  // the neighbour record is intact
  write_word(core, kTermCount, 7, 0xBEEF);
  EXPECT_EQ(read_word(core, kTermCount, 7), 0xBEEF);
  write_u32(core, kFirstFuseBit, 5, 0x12345678);
  EXPECT_EQ(read_u32(core, kFirstFuseBit, 5), 0x12345678u);
  // Bit 13 of the fuse map is bit 5 of byte 1.
  write_byte(core, kFuseMap, 1, 0x20);
  EXPECT_EQ(fuse_bit(core, 13), 1);
  EXPECT_EQ(fuse_bit(core, 12), 0);
  set_history_byte(core, 2, 399, 0x83);
  EXPECT_EQ(history_byte(core, 2, 399), 0x83);
  // The history is one run of rows of 410 bytes, so signal 2, vector 399 is byte 820 + 399 = 1219.
  EXPECT_EQ(read_byte(core, kHistory, 410 * 2 + 399), 0x83);
}

}  // namespace
}  // namespace velna
