#include "workbook/PageBacker.h"

#include "workbook/MemoryRegion.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace xls {

namespace {

struct Wish {
  void* p = nullptr;
  std::size_t size = 0;
};

// Never destroyed: the backer may still wait on it while statics go.
class Backer {
 public:
  static Backer& Get() {
    static Backer* backer = new Backer();
    return *backer;
  }

  void Ask(void* p, std::size_t size) {
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      if (!started_) {
        started_ = true;
        try {
          std::thread([this] { Run(); }).detach();
        } catch (...) {
          failed_ = true;  // no thread: the pages are backed on first touch
        }
      }
      if (failed_) return;
      if (count_ == kRing) {  // behind: the oldest wish goes
        head_ = (head_ + 1) % kRing;
        --count_;
        ++done_;
      }
      ring_[(head_ + count_) % kRing] = {p, size};
      ++count_;
      ++asked_;
      pending_.store(count_, std::memory_order_release);
      wake = sleeping_;
    }
    // Waking a sleeping thread costs the asker a good part of what backing
    // a chunk does on a virtual machine: the backer stays awake a while
    // after its last wish, so that a read's wishes mostly find it awake.
    if (wake) wake_.notify_one();
  }

  void Forget(void* p, std::size_t size) {
    const auto from = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t to = from + size;
    const auto overlaps = [&](const Wish& w) {
      const auto start = reinterpret_cast<std::uintptr_t>(w.p);
      return start < to && from < start + w.size;
    };
    std::unique_lock lock(mutex_);
    std::size_t kept = 0;
    for (std::size_t k = 0; k < count_; ++k) {
      const Wish w = ring_[(head_ + k) % kRing];
      if (overlaps(w)) {
        ++done_;
      } else {
        ring_[(head_ + kept++) % kRing] = w;
      }
    }
    count_ = kept;
    pending_.store(count_, std::memory_order_release);
    idle_.wait(lock, [&] { return !busy_ || !overlaps(current_); });
  }

  void Wait() {
    std::unique_lock lock(mutex_);
    if (failed_) return;
    const std::uint64_t target = asked_;
    idle_.wait(lock, [&] { return done_ >= target; });
  }

 private:
  Backer() = default;

  // How long the backer stays awake with nothing to do.
  static constexpr auto kAwake = std::chrono::milliseconds(2);

  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (count_ == 0) {
        lock.unlock();
        const auto until = std::chrono::steady_clock::now() + kAwake;
        while (pending_.load(std::memory_order_acquire) == 0 &&
               std::chrono::steady_clock::now() < until) {
          std::this_thread::yield();
        }
        lock.lock();
        sleeping_ = true;
        wake_.wait(lock, [&] { return count_ > 0; });
        sleeping_ = false;
      }
      current_ = ring_[head_];
      busy_ = true;
      head_ = (head_ + 1) % kRing;
      --count_;
      pending_.store(count_, std::memory_order_release);
      const Wish wish = current_;
      lock.unlock();
      PrefaultPages(wish.p, wish.size);
      lock.lock();
      busy_ = false;
      ++done_;
      idle_.notify_all();
    }
  }

  static constexpr std::size_t kRing = 64;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  Wish ring_[kRing]{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  // count_, for the backer to watch without the mutex while it is awake.
  std::atomic<std::size_t> pending_{0};
  Wish current_{};  // the wish being carried out, while busy_
  bool busy_ = false;
  bool sleeping_ = false;
  std::uint64_t asked_ = 0;
  std::uint64_t done_ = 0;
  bool started_ = false;
  bool failed_ = false;
};

}  // namespace

void BackAhead(void* p, std::size_t size) noexcept {
  if (p == nullptr || size == 0) return;
  try {
    Backer::Get().Ask(p, size);
  } catch (...) {
    // No backer: the pages are backed on first touch.
  }
}

void ForgetBacking(void* p, std::size_t size) noexcept {
  if (p == nullptr || size == 0) return;
  try {
    Backer::Get().Forget(p, size);
  } catch (...) {
  }
}

void WaitForBacking() noexcept {
  try {
    Backer::Get().Wait();
  } catch (...) {
  }
}

}  // namespace xls
