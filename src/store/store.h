// The 22 store tables: capacities, their sizes in KB, allocation and release, element access,
// and the fatal stop that every part of the program ends through.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/input_files.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "store/xms.h"

namespace velna {

class VirtualScreen;

enum Table : int {
  kProbeWindow = 0,    // 110 bytes per probe row
  kHistory = 1,        // 410 bytes per signal
  kFuseMap = 2,        // bit array
  kFuseCopyA = 3,      // working copies of the fuse map for the output sort
  kFuseCopyB = 4,
  kProbeName = 5,      // 35-byte name per probe row
  kPinNames = 6,       // 35-byte name
  kUoutNames = 7,      // combinational outputs
  kSoutNames = 8,      // registered outputs
  kInputNames = 9,     // inputs
  kSignalKind = 10,    // 1 byte per signal
  kProbeSignal = 11,   // 16-bit word per probe row
  kProbeSignalCopy = 12,
  kStimulusNames = 13,  // 35-byte name per stimulus column
  kPinScratch = 14,    // pin-name compaction scratch
  kOutputKind = 15,    // 16-bit word per output index
  kTermCount = 16,     // 16-bit word per output index
  kFirstFuseBit = 17,  // 32-bit value per output index
  kNestLevel = 18,     // 16-bit word per combinational output
  kLatchState = 19,    // 1 byte per registered output
  kUoutCarry = 20,     // 1 byte per combinational output
  kSimWork = 21,       // simulator and compiler scratch
};
constexpr int kTableCount = 22;
constexpr uint32_t kNameRecord = 35;   // bytes per name record
constexpr uint32_t kNameMax = 34;      // characters a name record holds
constexpr uint32_t kHistoryRow = 410;  // bytes per history row
constexpr int kBlockVectors = 400;     // vectors per block

// History byte bits.
constexpr uint8_t kValueCode = 0x03, kFaultBit = 0x20, kMarkerBit = 0x40, kMarkHitBit = 0x80;

struct Capacities {
  uint16_t SGIN = 100;  // inputs
  uint16_t SGUO = 100;  // combinational outputs
  uint16_t SGSO = 100;  // registered outputs
  uint16_t bitmap_kb = 40;
  uint16_t SGOUT = 0;   // SGSO + SGUO
  uint16_t SGALL = 0;   // SGIN + SGOUT
  uint32_t bitmap_bytes = 0;
  uint32_t BITMAPRANGE = 0;  // fuse-map bits
};

// Thrown by fatal_stop after it has done everything the user sees; only main() and tests catch it.
struct FatalStop {
  int exit_code = 1;
};

// The run's shared records: capacities, the store and its table bookkeeping, the console and
// keyboard in use, and the flags and file names several parts share.
struct Core {
  Core() : xms(Xms::pool_kb_from_environment()) {}
  explicit Core(uint32_t pool_kb) : xms(pool_kb) {}

  Capacities cap;
  Xms xms;
  std::array<int16_t, kTableCount> table_kb{};
  std::array<uint16_t, kTableCount> table_handle{};
  uint16_t xms_free_kb = 0;
  uint16_t xms_total_kb = 0;

  Console* console = nullptr;    // never null while the program runs
  Keyboard* keyboard = nullptr;  // never null while the program runs
  VirtualScreen* screen = nullptr;  // the graphics screen once graphics have started

  int compile_restart = 0;
  int close_errors = 0;  // derived files of the last compile that could not be written in full
  int check_on = 0;
  int file_sim_failed = 0;
  std::string stimulus_file_name;  // design file being read; later the stimulus file of FILE SIM
  // The name FILE SIM opens, as the file system spells it (a name typed on a screen is Shift-JIS
  // in stimulus_file_name); empty: stimulus_file_name itself.
  std::string stimulus_path;
  std::string vector_file_name = "tmp.abl";
  RunInputs inputs;  // the files the run has read: no file it writes replaces one of them

  Console& out() { return *console; }
  uint16_t handle(int table) const { return table_handle[static_cast<size_t>(table)]; }
};

// Computes table_kb for all 22 tables from the capacities (which must already be derived).
void compute_table_kb(Core& core);
// Derives SGOUT, SGALL, bitmap_bytes and BITMAPRANGE, prints the capacity lines, allocates the 22
// tables in index order and clears those that start cleared. An allocation failure prints its
// message, releases the tables allocated so far and ends the program (FatalStop with code 1,
// without the key wait).
void size_and_allocate(Core& core);
// Prints the six capacity lines.
void print_capacities(Core& core);
// Releases the 22 handles in index order, ignoring errors.
void free_all_tables(Core& core);
// Releases every table, prints "\nPUSH any key\n", waits for a key and ends the program (code 1).
[[noreturn]] void fatal_stop(Core& core);

// The largest capacity or sum of capacities (a 16-bit count) and the largest fuse map in KB (its
// table of bitmap_kb + 1 KB is a signed 16-bit size).
constexpr uint32_t kCapacityMax = 65535;
constexpr uint32_t kBitmapKbMax = 32766;
// A capacity that does not fit: "zuvurud: capacity too large: <what>" on standard error, every
// table released, the program ended (FatalStop with code 1, without the key wait).
[[noreturn]] void capacity_too_large(Core& core, const std::string& what);
// capacity doubled, for a count that has reached it. When doubling can never bring it above the
// count within 16 bits, ends the program as capacity_too_large does.
uint16_t doubled_capacity(Core& core, uint16_t capacity, const char* name, const char* option, uint32_t count,
                          const char* counted);

// Element access through the transfer buffer, at the element layouts of the tables.
uint8_t read_byte(Core& core, int table, uint32_t offset);
void write_byte(Core& core, int table, uint32_t offset, uint8_t value);
uint16_t read_word(Core& core, int table, uint32_t index);
void write_word(Core& core, int table, uint32_t index, uint16_t value);
uint32_t read_u32(Core& core, int table, uint32_t index);
void write_u32(Core& core, int table, uint32_t index, uint32_t value);
// Name record i: the text up to the first NUL of its first 34 bytes.
std::string read_name(Core& core, int table, uint32_t index);
// Writes name record i as 34 bytes (the name, NUL-padded; longer names are cut at 34).
void write_name(Core& core, int table, uint32_t index, std::string_view name);
// Writes `count` zero bytes from offset 0 (in transfer-buffer sized steps).
void clear_table_bytes(Core& core, int table, uint32_t count);
uint8_t history_byte(Core& core, uint32_t signal, uint32_t vector);
void set_history_byte(Core& core, uint32_t signal, uint32_t vector, uint8_t value);
// Bit `bit_number` of the fuse map: one 1-byte read, nothing cached.
int fuse_bit(Core& core, uint32_t bit_number);

}  // namespace velna
