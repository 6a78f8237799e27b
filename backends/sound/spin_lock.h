#pragma once
// A lock of the sound queue's own, on an atomic flag: the MinGW -win32 thread model the
// Windows build uses has no std::mutex, and every holder of this lock keeps it for a few
// moves of numbers and counts, or for one render of a buffer (well under a millisecond), so
// waiting by spinning costs less than a system lock would.
#include <atomic>

namespace backends::sound {

class SpinLock {
 public:
  void lock() {
    while (flag_.test_and_set(std::memory_order_acquire)) {
    }
  }
  void unlock() { flag_.clear(std::memory_order_release); }

 private:
  std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

// Holds a lock for its scope.
class Held {
 public:
  explicit Held(SpinLock& lock) : lock_(lock) { lock_.lock(); }
  ~Held() { lock_.unlock(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  SpinLock& lock_;
};

}  // namespace backends::sound
