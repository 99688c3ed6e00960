// A queue of blocks handed from one thread of a batch run to the next: push waits while the
// queue holds `capacity` blocks, so memory stays the same however long the run; pop waits for a
// block. close ends the hand-over: push refuses from then on, pop still returns the blocks queued
// before it and then nothing. A thread that waits is woken only when `wake` blocks (or slots)
// are there for it, not at every block: threads that keep pace with each other then take turns
// in runs of blocks, and a block costs no wake-up of its own. Until the first block is taken a
// waiting pop is woken by the first one pushed, so that the run starts at once.
#pragma once
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace velna {

template <class T>
class BlockQueue {
 public:
  BlockQueue(size_t capacity, size_t wake)
      : capacity_(std::max<size_t>(capacity, 1)), wake_(std::clamp<size_t>(wake, 1, (capacity_ + 1) / 2)) {}
  explicit BlockQueue(size_t capacity) : BlockQueue(capacity, (capacity + 1) / 2) {}
  BlockQueue(const BlockQueue&) = delete;
  BlockQueue& operator=(const BlockQueue&) = delete;

  // False when the queue was closed (the block is dropped).
  bool push(T block) {
    std::unique_lock<std::mutex> lock(mutex_);
    not_full_.wait(lock, [&] { return closed_ || blocks_.size() < capacity_; });
    if (closed_) return false;
    blocks_.push_back(std::move(block));
    if (blocks_.size() >= (taken_ ? wake_ : 1)) not_empty_.notify_one();
    return true;
  }

  // The oldest block; nothing once the queue is closed and empty.
  std::optional<T> pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    not_empty_.wait(lock, [&] { return closed_ || !blocks_.empty(); });
    if (blocks_.empty()) return std::nullopt;
    std::optional<T> block(std::move(blocks_.front()));
    blocks_.pop_front();
    taken_ = true;
    if (blocks_.size() + wake_ <= capacity_) not_full_.notify_one();
    return block;
  }

  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    not_full_.notify_all();
    not_empty_.notify_all();
  }

 private:
  const size_t capacity_, wake_;
  std::mutex mutex_;
  std::condition_variable not_full_, not_empty_;
  std::deque<T> blocks_;
  bool closed_ = false;
  bool taken_ = false;
};

// Buffers handed back for the next block, so that a long run does not allocate (and fault in)
// a block's bytes again for every block.
template <class Byte>
class SpareBuffers {
 public:
  void give(std::vector<Byte>&& b) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.size() < kKept) spare_.push_back(std::move(b));
  }
  // A buffer of n bytes, its contents unspecified.
  std::vector<Byte> take(size_t n) {
    std::vector<Byte> b;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!spare_.empty()) {
        b = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    b.resize(n);
    return b;
  }

 private:
  static constexpr size_t kKept = 8;
  std::mutex mutex_;
  std::vector<std::vector<Byte>> spare_;
};

}  // namespace velna
