// The extended-memory store, in process: blocks sized in KB behind 16-bit handles, reached only
// by copies through the one 8192-byte transfer buffer, with the driver's rules for odd lengths.
#pragma once
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

namespace velna {

constexpr uint8_t kXmsErrorNoMemory = 0xA0;     // all extended memory is allocated
constexpr uint8_t kXmsErrorBadHandle = 0xA2;    // invalid handle
constexpr uint8_t kXmsErrorBadLength = 0xA7;    // move length beyond the block or the buffer
constexpr uint8_t kXmsErrorBadOffset = 0xA6;    // move offset beyond the block

class Xms {
 public:
  static constexpr size_t kXferSize = 8192;

  // pool_kb 0 means "no driver": queries and allocations return 0.
  explicit Xms(uint32_t pool_kb = 65535);
  // Pool size from VELNA_XMS_KB (default 65535; values above 65535 are taken as 65535).
  static uint32_t pool_kb_from_environment();

  // Low word: largest free block in KB; high word: total free KB (the error code when the
  // largest block is 0). 0 when there is no driver.
  uint32_t xms_query_free();
  // Low word 1 and the handle in the high word on success; low word 0 and the error code on
  // failure; 0 when there is no driver.
  uint32_t xms_allocate(uint16_t size_kb);
  // Low word 1 when released, high word the error code.
  uint32_t xms_free(uint16_t handle);
  // Block -> transfer buffer, transfer buffer -> block. Length 1 moves 2 bytes (the write is a
  // read-modify-write); any other odd length loses its last byte.
  void store_read(uint16_t handle, uint32_t length, uint32_t offset);
  void store_write(uint16_t handle, uint32_t length, uint32_t offset);

  uint16_t xms_error = 0;  // BX after the last driver call; the low byte is the error code
  uint16_t last_handle = 0;
  std::array<uint8_t, kXferSize> xfer_buffer{};

  // Direct view of a block for bulk and hot paths that must give the same results as the
  // copies; empty for an unknown handle.
  std::span<uint8_t> block(uint16_t handle);
  uint32_t block_kb(uint16_t handle) const;

 private:
  bool move(uint16_t handle, uint32_t length, uint32_t offset, bool to_block, uint8_t* buffer);
  uint32_t pool_kb_;
  uint32_t used_kb_ = 0;
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  // Blocks come zeroed from calloc: a large one as fresh pages, cleared by the system only where
  // they are first touched.
  struct Block {
    bool in_use = false;
    uint32_t size_kb = 0;
    std::unique_ptr<uint8_t, Free> bytes;
    size_t size() const { return size_t{size_kb} * 1024; }
  };
  std::vector<Block> blocks_;  // index = handle - 1
  std::array<uint8_t, 2> scratch_{};
};

}  // namespace velna
