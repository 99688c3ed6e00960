// In-process extended-memory store: a pool of KB, blocks behind handles, and the move rules.
#include "store/xms.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>

namespace velna {

Xms::Xms(uint32_t pool_kb) : pool_kb_(pool_kb > 65535 ? 65535 : pool_kb) {}

uint32_t Xms::pool_kb_from_environment() {
  const char* v = std::getenv("VELNA_XMS_KB");
  if (!v || !*v) return 65535;
  char* end = nullptr;
  unsigned long kb = std::strtoul(v, &end, 10);
  if (end == v) return 65535;
  return kb > 65535 ? 65535 : static_cast<uint32_t>(kb);
}

uint32_t Xms::xms_query_free() {
  if (pool_kb_ == 0) return 0;  // no driver answers
  uint32_t free_kb = pool_kb_ - used_kb_;
  if (free_kb == 0) {
    xms_error = kXmsErrorNoMemory;
    return static_cast<uint32_t>(kXmsErrorNoMemory) << 16;
  }
  xms_error = 0;
  return free_kb | (free_kb << 16);
}

uint32_t Xms::xms_allocate(uint16_t size_kb) {
  if (pool_kb_ == 0) return 0;
  if (size_kb > pool_kb_ - used_kb_) {
    xms_error = kXmsErrorNoMemory;
    return static_cast<uint32_t>(kXmsErrorNoMemory) << 16;
  }
  size_t index = 0;
  while (index < blocks_.size() && blocks_[index].in_use) ++index;
  if (index == blocks_.size()) blocks_.emplace_back();
  Block& b = blocks_[index];
  b.bytes.reset(static_cast<uint8_t*>(std::calloc(std::max<size_t>(1, size_t{size_kb} * 1024), 1)));
  if (!b.bytes) {
    xms_error = kXmsErrorNoMemory;
    return static_cast<uint32_t>(kXmsErrorNoMemory) << 16;
  }
  b.in_use = true;
  b.size_kb = size_kb;
  used_kb_ += size_kb;
  last_handle = static_cast<uint16_t>(index + 1);
  xms_error = 0;
  return 1u | (static_cast<uint32_t>(last_handle) << 16);
}

uint32_t Xms::xms_free(uint16_t handle) {
  if (handle == 0 || handle > blocks_.size() || !blocks_[handle - 1].in_use) {
    xms_error = kXmsErrorBadHandle;
    return static_cast<uint32_t>(kXmsErrorBadHandle) << 16;
  }
  Block& b = blocks_[handle - 1];
  used_kb_ -= b.size_kb;
  b.in_use = false;
  b.size_kb = 0;
  b.bytes.reset();
  xms_error = 0;
  return 1;
}

std::span<uint8_t> Xms::block(uint16_t handle) {
  if (handle == 0 || handle > blocks_.size() || !blocks_[handle - 1].in_use) return {};
  return {blocks_[handle - 1].bytes.get(), blocks_[handle - 1].size()};
}

uint32_t Xms::block_kb(uint16_t handle) const {
  if (handle == 0 || handle > blocks_.size() || !blocks_[handle - 1].in_use) return 0;
  return blocks_[handle - 1].size_kb;
}

// One driver move between a block and ordinary memory. A move that would leave the block or
// the buffer does nothing and leaves an error code, as a driver refuses a bad move record.
bool Xms::move(uint16_t handle, uint32_t length, uint32_t offset, bool to_block, uint8_t* buffer) {
  std::span<uint8_t> b = block(handle);
  if (b.empty()) {
    xms_error = kXmsErrorBadHandle;
    return false;
  }
  if (length > kXferSize && buffer == xfer_buffer.data()) {
    xms_error = kXmsErrorBadLength;
    return false;
  }
  if (offset > b.size() || length > b.size() - offset) {
    xms_error = offset > b.size() ? kXmsErrorBadOffset : kXmsErrorBadLength;
    return false;
  }
  if (to_block)
    std::memcpy(b.data() + offset, buffer, length);
  else
    std::memcpy(buffer, b.data() + offset, length);
  xms_error = 0;
  return true;
}

void Xms::store_read(uint16_t handle, uint32_t length, uint32_t offset) {
  if (length == 1) length = 2;
  length &= ~1u;
  move(handle, length, offset, false, xfer_buffer.data());
}

void Xms::store_write(uint16_t handle, uint32_t length, uint32_t offset) {
  if (length == 1) {
    // Read-modify-write of the pair: the following byte keeps its stored value, and transfer
    // byte 1 is left holding it.
    if (!move(handle, 2, offset, false, scratch_.data())) return;
    xfer_buffer[1] = scratch_[1];
    move(handle, 2, offset, true, xfer_buffer.data());
    return;
  }
  length &= ~1u;
  move(handle, length, offset, true, xfer_buffer.data());
}

}  // namespace velna
