// Sizing, allocation and release of the 22 store tables, their element access, and the fatal stop.
#include "store/store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/encoding.h"

namespace velna {

// Most sizes scale with SGALL, so calling this while SGALL is still 0 would give every per-signal
// table just 1 KB.
void compute_table_kb(Core& core) {
  const Capacities& c = core.cap;
  const uint32_t n = c.SGALL;
  // Whole KB plus one, so a partial KB is always covered: 110 * 300 = 33000 bytes gives 32 + 1 =
  // 33 KB. An exact multiple gets a spare KB, and zero bytes still give 1 KB.
  auto kb = [](uint32_t bytes) { return static_cast<int16_t>(bytes / 1024 + 1); };
  auto& t = core.table_kb;
  t[kProbeWindow] = kb(110 * n);
  t[kHistory] = kb(410 * n);
  // Already in KB, so it bypasses the byte conversion; a 40 KB map gets 41 KB. The two copies take
  // the same size because each has to hold the whole map.
  t[kFuseMap] = static_cast<int16_t>(c.bitmap_kb + 1);
  t[kFuseCopyA] = t[kFuseMap];
  t[kFuseCopyB] = t[kFuseMap];
  t[kProbeName] = kb(35 * n);
  t[kPinNames] = kb(35 * n);
  t[kUoutNames] = kb(35u * c.SGUO);
  t[kSoutNames] = kb(35u * c.SGSO);
  t[kInputNames] = kb(35u * c.SGIN);
  t[kSignalKind] = kb(n);
  t[kProbeSignal] = kb(2 * n);
  t[kProbeSignalCopy] = kb(2 * n);
  t[kStimulusNames] = kb(35u * c.SGIN);
  t[kPinScratch] = kb(35 * n);
  t[kOutputKind] = kb(2 * n);
  t[kTermCount] = kb(2 * n);
  t[kFirstFuseBit] = kb(4 * n);
  t[kNestLevel] = kb(2u * c.SGUO);
  t[kLatchState] = kb(c.SGSO);
  t[kUoutCarry] = kb(c.SGUO);
  t[kSimWork] = kb(50 * n);
}

// Prints the derived fields as they stand, so SGOUT, SGALL and BITMAPRANGE must be set before the
// call.
void print_capacities(Core& core) {
  const Capacities& c = core.cap;
  Console& out = core.out();
  out.printf(SJ("SGIN        %4d 個\n").c_str(), c.SGIN);
  out.printf(SJ("SGUO        %4d 個\n").c_str(), c.SGUO);
  out.printf(SJ("SGSO        %4d 個\n").c_str(), c.SGSO);
  out.printf(SJ("SGOUT       %4d 個\n").c_str(), c.SGOUT);
  out.printf(SJ("SGALL       %4d 個\n").c_str(), c.SGALL);
  out.printf("BITMAPRANGE %ld bit\n", static_cast<long>(c.BITMAPRANGE));
}

namespace {

// Bytes cleared right after allocation, for the tables that start cleared.
uint32_t cleared_bytes(const Capacities& c, int table) {
  // These are exact byte counts from the capacities, not the rounded KB sizes, and must stay
  // within what compute_table_kb reserves. A table left to the default is not cleared.
  switch (table) {
    case kUoutNames: return 35u * c.SGUO;
    case kSoutNames: return 35u * c.SGSO;
    case kInputNames: return 35u * c.SGIN;
    case kSignalKind: return c.SGALL;
    case kStimulusNames: return 35u * c.SGIN;
    case kLatchState: return c.SGSO;
    // Covers 43 of the 50 bytes per signal that the table is sized for; the remainder is not
    // written here.
    case kSimWork: return 43u * c.SGALL;
    default: return 0;
  }
}

}  // namespace

void capacity_too_large(Core& core, const std::string& what) {
  // Pending console text goes out first, so it precedes the message on standard error. The cast
  // yields null for another kind of console or for none, and the flush is then skipped.
  if (auto* s = dynamic_cast<StdoutConsole*>(core.console)) s->flush();
  std::fflush(stdout);
  std::fprintf(stderr, "zuvurud: capacity too large: %s\n", what.c_str());
  // Also works before anything is allocated, since zero handles are skipped.
  free_all_tables(core);
  throw FatalStop{1};
}

// Returns a single doubling, even when the count needs several; the loop only tests whether
// repeated doubling can get there. Capacity 100 with count 500 tries 200, 400, 800 and returns
// 200. Capacity 40000 with count 40000 reaches 80000 and stops the run.
uint16_t doubled_capacity(Core& core, uint16_t capacity, const char* name, const char* option, uint32_t count,
                          const char* counted) {
  // The count is the same in every compile to come: when doubling can never take the capacity
  // above it within 16 bits, the run ends now rather than after the restarts.
  uint32_t reached = capacity ? capacity : 1;
  while (reached < count + 1 && reached <= kCapacityMax) reached *= 2;
  if (reached > kCapacityMax)
    capacity_too_large(core, std::to_string(count) + " " + counted + " need " + name + " above " +
                                 std::to_string(count) + ", which doubling " + std::to_string(capacity) +
                                 " does not reach within " + std::to_string(kCapacityMax) + " (" + option + ")");
  // Cannot wrap while the count is at least the capacity: the loop has then doubled at least once
  // and stayed within 65535.
  return static_cast<uint16_t>(2u * capacity);
}

void size_and_allocate(Core& core) {
  Capacities& c = core.cap;
  // A zero capacity is replaced before the sums are taken, so each group has room for at least one
  // entry.
  if (c.SGIN == 0) c.SGIN = 10;
  if (c.SGUO == 0) c.SGUO = 10;
  if (c.SGSO == 0) c.SGSO = 10;
  if (c.bitmap_kb == 0) c.bitmap_kb = 1;
  // The sums are 16-bit counts and every table is sized from them: refused before anything is
  // allocated when they would wrap.
  const uint32_t outputs = uint32_t{c.SGUO} + c.SGSO;
  // The sum is held in 32 bits, so an overflow is seen here instead of wrapping: 40000 + 30000 is
  // compared as 70000.
  if (outputs > kCapacityMax)
    capacity_too_large(core, "SGSO " + std::to_string(c.SGSO) + " + SGUO " + std::to_string(c.SGUO) + " = " +
                                 std::to_string(outputs) + " outputs (-s, -o), more than " + std::to_string(kCapacityMax));
  if (outputs + c.SGIN > kCapacityMax)
    capacity_too_large(core, "SGIN " + std::to_string(c.SGIN) + " + SGOUT " + std::to_string(outputs) + " = " +
                                 std::to_string(outputs + c.SGIN) + " signals (-i, -o, -s), more than " +
                                 std::to_string(kCapacityMax));
  if (c.bitmap_kb > kBitmapKbMax)
    capacity_too_large(core, "a fuse map of " + std::to_string(c.bitmap_kb) + " KB (-b), more than " +
                                 std::to_string(kBitmapKbMax) + " KB");
  c.SGOUT = static_cast<uint16_t>(c.SGUO + c.SGSO);
  c.SGALL = static_cast<uint16_t>(c.SGIN + c.SGOUT);
  // KB to bytes, then KB to bits (1024 * 8 = 2^13): 40 KB gives 40960 bytes and 327680 bits.
  c.bitmap_bytes = static_cast<uint32_t>(c.bitmap_kb) << 10;
  c.BITMAPRANGE = static_cast<uint32_t>(c.bitmap_kb) << 13;
  print_capacities(core);
  compute_table_kb(core);

  for (int k = 0; k < kTableCount; ++k) {
    // The result packs two values: a zero low word means failure, and the high word is the handle.
    uint32_t r = core.xms.xms_allocate(static_cast<uint16_t>(core.table_kb[k]));
    if ((r & 0xFFFF) == 0) {
      core.out().printf(SJ("XMSにﾒﾓﾘを確保出来ない [%x]\n").c_str(), core.xms.xms_error & 0xFF);
      for (int j = k - 1; j >= 0; --j) core.xms.xms_free(core.table_handle[j]);
      // Forgetting the handles just freed keeps a later free_all_tables from releasing them again.
      core.table_handle.fill(0);
      throw FatalStop{1};
    }
    core.table_handle[k] = static_cast<uint16_t>(r >> 16);
    // Asked after each allocation, so the fields end up describing the store with all tables in
    // place. The low word is the free KB, the high word the total.
    uint32_t q = core.xms.xms_query_free();
    core.xms_free_kb = static_cast<uint16_t>(q & 0xFFFF);
    core.xms_total_kb = static_cast<uint16_t>(q >> 16);
    // Fresh blocks are zero already; the clearing writes the same zeros through the store.
    if (uint32_t n = cleared_bytes(c, k)) clear_table_bytes(core, k, n);
  }
}

void free_all_tables(Core& core) {
  for (int k = 0; k < kTableCount; ++k) {
    // Zero means no table. Resetting each handle after its release lets this run twice, or after a
    // partial allocation.
    if (core.table_handle[k]) core.xms.xms_free(core.table_handle[k]);
    core.table_handle[k] = 0;
  }
}

void fatal_stop(Core& core) {
  free_all_tables(core);
  core.out().write("\nPUSH any key\n");
  // The prompt must be out before the key wait blocks.
  if (core.console) core.console->flush();
  if (core.keyboard) wait_key(*core.keyboard);
  throw FatalStop{1};
}

// Takes a byte offset, unlike the word, 32-bit and name accessors, which scale an index. All of
// them share one transfer buffer, so each access overwrites what the last one left there.
uint8_t read_byte(Core& core, int table, uint32_t offset) {
  core.xms.store_read(core.handle(table), 1, offset);
  return core.xms.xfer_buffer[0];
}

void write_byte(Core& core, int table, uint32_t offset, uint8_t value) {
  core.xms.xfer_buffer[0] = value;
  core.xms.store_write(core.handle(table), 1, offset);
}

uint16_t read_word(Core& core, int table, uint32_t index) {
  core.xms.store_read(core.handle(table), 2, 2 * index);
  // Low byte first, whatever the host's byte order: bytes 34 12 (hex) read as 0x1234. write_word
  // stores them the same way.
  return static_cast<uint16_t>(core.xms.xfer_buffer[0] | (core.xms.xfer_buffer[1] << 8));
}

void write_word(Core& core, int table, uint32_t index, uint16_t value) {
  core.xms.xfer_buffer[0] = static_cast<uint8_t>(value);
  core.xms.xfer_buffer[1] = static_cast<uint8_t>(value >> 8);
  core.xms.store_write(core.handle(table), 2, 2 * index);
}

uint32_t read_u32(Core& core, int table, uint32_t index) {
  core.xms.store_read(core.handle(table), 4, 4 * index);
  const auto& b = core.xms.xfer_buffer;
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

void write_u32(Core& core, int table, uint32_t index, uint32_t value) {
  auto& b = core.xms.xfer_buffer;
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
  core.xms.store_write(core.handle(table), 4, 4 * index);
}

std::string read_name(Core& core, int table, uint32_t index) {
  core.xms.store_read(core.handle(table), kNameMax, kNameRecord * index);
  const char* p = reinterpret_cast<const char*>(core.xms.xfer_buffer.data());
  // A full 34-character name has no NUL among the bytes read, so the length is bounded.
  return std::string(p, strnlen(p, kNameMax));
}

void write_name(Core& core, int table, uint32_t index, std::string_view name) {
  auto& b = core.xms.xfer_buffer;
  size_t n = std::min<size_t>(name.size(), kNameMax);
  // Zeroing first removes the tail of a longer name left in the buffer. Byte 35 of the record is
  // never written here.
  std::memset(b.data(), 0, kNameMax);
  std::memcpy(b.data(), name.data(), n);
  core.xms.store_write(core.handle(table), kNameMax, kNameRecord * index);
}

void clear_table_bytes(Core& core, int table, uint32_t count) {
  auto& b = core.xms.xfer_buffer;
  std::memset(b.data(), 0, b.size());
  uint32_t offset = 0;
  while (offset < count) {
    uint32_t n = std::min<uint32_t>(count - offset, static_cast<uint32_t>(b.size()));
    // With n = 5, four bytes go to offset and one to offset + 4.
    if (n & 1) {
      // An odd remainder: the last byte goes with a 1-byte write.
      if (n > 1) core.xms.store_write(core.handle(table), n - 1, offset);
      b[0] = 0;
      core.xms.store_write(core.handle(table), 1, offset + n - 1);
      b[1] = 0;
    } else {
      core.xms.store_write(core.handle(table), n, offset);
    }
    offset += n;
  }
}

uint8_t history_byte(Core& core, uint32_t signal, uint32_t vector) {
  // Rows lie end to end, 410 bytes apart: signal 2, vector 5 is byte 825. The vector is not
  // range-checked, so one of 410 or more lands in the next signal's row.
  return read_byte(core, kHistory, kHistoryRow * signal + vector);
}

void set_history_byte(Core& core, uint32_t signal, uint32_t vector, uint8_t value) {
  write_byte(core, kHistory, kHistoryRow * signal + vector, value);
}

int fuse_bit(Core& core, uint32_t bit_number) {
  // Bits are numbered from the low end of each byte: bit 19 is bit 3 of byte 2.
  return (read_byte(core, kFuseMap, bit_number / 8) >> (bit_number % 8)) & 1;
}

}  // namespace velna
