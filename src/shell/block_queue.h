// A queue of blocks handed from one thread of a batch run to the next: push waits while the
// queue holds `capacity` blocks, so memory stays the same however long the run; pop waits for a
// block. close ends the hand-over: push refuses from then on, pop still returns the blocks queued
// before it and then nothing. A thread that waits is woken when the queue is half full again
// (for pop) or half empty again (for push), not at every block: threads that keep pace with each
// other then take turns in runs of blocks, and a block costs no wake-up of its own.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace velna {

template <class T>
class BlockQueue {
 public:
  explicit BlockQueue(size_t capacity) : capacity_(capacity < 1 ? 1 : capacity), half_((capacity_ + 1) / 2) {}
  BlockQueue(const BlockQueue&) = delete;
  BlockQueue& operator=(const BlockQueue&) = delete;

  // False when the queue was closed (the block is dropped).
  bool push(T block) {
    std::unique_lock<std::mutex> lock(mutex_);
    not_full_.wait(lock, [&] { return closed_ || blocks_.size() < capacity_; });
    if (closed_) return false;
    blocks_.push_back(std::move(block));
    if (blocks_.size() >= half_) not_empty_.notify_one();
    return true;
  }

  // The oldest block; nothing once the queue is closed and empty.
  std::optional<T> pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    not_empty_.wait(lock, [&] { return closed_ || !blocks_.empty(); });
    if (blocks_.empty()) return std::nullopt;
    std::optional<T> block(std::move(blocks_.front()));
    blocks_.pop_front();
    if (blocks_.size() <= capacity_ - half_) not_full_.notify_one();
    return block;
  }

  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    not_full_.notify_all();
    not_empty_.notify_all();
  }

 private:
  const size_t capacity_, half_;
  std::mutex mutex_;
  std::condition_variable not_full_, not_empty_;
  std::deque<T> blocks_;
  bool closed_ = false;
};

}  // namespace velna
