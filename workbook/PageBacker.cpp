#include "workbook/PageBacker.h"

#include "workbook/MemoryRegion.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace xls {
namespace detail {

struct Wish {
  void* p = nullptr;
  std::size_t size = 0;
  TGiveBack giveBack = nullptr;  // set: memory to give back, not to back
};

// Never destroyed: the backer may still wait on it while statics go.
class Backer {
 public:
  static Backer& Get() {
    static Backer* backer = new Backer();
    return *backer;
  }

  // Queues the task; false when there is no backer.
  bool Queue(TBackerTask& task) {
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      if (!StartLocked()) return false;
      task.queued_ = true;
      tasks_.push_back(&task);
      pending_.store(count_ + tasks_.size(), std::memory_order_release);
      wake = sleeping_;
    }
    if (wake) wake_.notify_one();
    KeepApart();
    return true;
  }

  // True when the task was still queued: taken back, for the caller to do.
  bool Finish(TBackerTask& task) {
    std::unique_lock lock(mutex_);
    if (task.queued_) {
      for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
        if (*it == &task) {
          tasks_.erase(it);
          break;
        }
      }
      task.queued_ = false;
      pending_.store(count_ + tasks_.size(), std::memory_order_release);
      return true;
    }
    idle_.wait(lock, [&] { return !task.running_; });
    return false;
  }

  void Ask(void* p, std::size_t size) {
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      if (!StartLocked()) return;
      if (count_ == kRing) {  // behind: the oldest wish goes, or this one
        if (ring_[head_].giveBack != nullptr) return;
        head_ = (head_ + 1) % kRing;
        --count_;
        ++done_;
      }
      ring_[(head_ + count_) % kRing] = {p, size};
      ++count_;
      ++asked_;
      pending_.store(count_ + tasks_.size(), std::memory_order_release);
      wake = sleeping_;
    }
    // Waking a sleeping thread costs the asker a good part of what backing
    // a chunk does on a virtual machine: the backer stays awake a while
    // after its last wish, so that a read's wishes mostly find it awake.
    if (wake) wake_.notify_one();
    KeepApart();
  }

  // Queues the give-back when the backer is idle.
  bool GiveBack(TGiveBack giveBack, void* p, std::size_t size) {
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      if (!started_ || failed_ || busy_ || count_ != 0 || !tasks_.empty()) return false;
      ring_[head_] = {p, size, giveBack};
      ++count_;
      ++asked_;
      pending_.store(count_, std::memory_order_release);
      wake = sleeping_;
    }
    if (wake) wake_.notify_one();
    KeepApart();
    return true;
  }

  void Forget(void* p, std::size_t size) {
    const auto from = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t to = from + size;
    const auto overlaps = [&](const Wish& w) {
      const auto start = reinterpret_cast<std::uintptr_t>(w.p);
      return w.giveBack == nullptr && start < to && from < start + w.size;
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
    pending_.store(count_ + tasks_.size(), std::memory_order_release);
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

  // Starts the thread on first use; false when it could not be.
  bool StartLocked() {
    if (!started_) {
      started_ = true;
      try {
        std::thread([this] { Run(); }).detach();
      } catch (...) {
        failed_ = true;  // no thread: the pages are backed on first touch
      }
    }
    return !failed_;
  }

  void RunTask(std::unique_lock<std::mutex>& lock) {
    TBackerTask& task = *tasks_.front();
    tasks_.pop_front();
    pending_.store(count_ + tasks_.size(), std::memory_order_release);
    task.queued_ = false;
    task.running_ = true;
    lock.unlock();
    NoteProcessor();
    try {
      task.work_();
    } catch (...) {
      task.error_ = std::current_exception();
    }
    lock.lock();
    task.running_ = false;
    idle_.notify_all();
  }

  // The system may put the backer on the processor of the thread that woke
  // it, where it runs only when that thread lets it: the reader then does
  // all the work itself. When the asker finds the backer on its own
  // processor, the backer is moved off it.
  void KeepApart() {
#ifdef __linux__
    const int here = sched_getcpu();
    if (here < 0 || here != cpu_.load(std::memory_order_relaxed)) return;
    const pid_t tid = tid_.load(std::memory_order_acquire);
    if (tid <= 0 || !CPU_ISSET(here, &allowed_)) return;
    cpu_set_t elsewhere = allowed_;
    CPU_CLR(here, &elsewhere);
    if (CPU_COUNT(&elsewhere) == 0) return;
    if (sched_setaffinity(tid, sizeof elsewhere, &elsewhere) == 0) {
      cpu_.store(-1, std::memory_order_relaxed);
    }
#endif
  }

  void NoteProcessor() {
#ifdef __linux__
    cpu_.store(sched_getcpu(), std::memory_order_relaxed);
#endif
  }

  void Run() {
#ifdef __linux__
    CPU_ZERO(&allowed_);
    if (sched_getaffinity(0, sizeof allowed_, &allowed_) == 0) {
      tid_.store(static_cast<pid_t>(syscall(SYS_gettid)), std::memory_order_release);
    }
#endif
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!tasks_.empty()) {
        RunTask(lock);
        continue;
      }
      if (count_ == 0) {
        lock.unlock();
        const auto until = std::chrono::steady_clock::now() + kAwake;
        while (pending_.load(std::memory_order_acquire) == 0 &&
               std::chrono::steady_clock::now() < until) {
          NoteProcessor();
          std::this_thread::yield();
        }
        lock.lock();
        sleeping_ = true;
        wake_.wait(lock, [&] { return count_ > 0 || !tasks_.empty(); });
        sleeping_ = false;
        continue;
      }
      // A piece of the oldest wish at a time, so that a task waits for one
      // piece at most.
      Wish& oldest = ring_[head_];
      const bool last = oldest.size <= kPiece || oldest.giveBack != nullptr;
      current_ = {oldest.p, last ? oldest.size : kPiece, oldest.giveBack};
      if (last) {
        head_ = (head_ + 1) % kRing;
        --count_;
      } else {
        oldest.p = static_cast<char*>(oldest.p) + kPiece;
        oldest.size -= kPiece;
      }
      busy_ = true;
      pending_.store(count_ + tasks_.size(), std::memory_order_release);
      const Wish wish = current_;
      lock.unlock();
      NoteProcessor();
      if (wish.giveBack != nullptr) {
        wish.giveBack(wish.p, wish.size);
      } else {
        PrefaultPages(wish.p, wish.size);
      }
      lock.lock();
      busy_ = false;
      if (last) ++done_;
      idle_.notify_all();
    }
  }

  static constexpr std::size_t kRing = 64;
  static constexpr std::size_t kPiece = 128 * 1024;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  Wish ring_[kRing]{};
  std::deque<TBackerTask*> tasks_;
  // The processor the backer was last seen on (-1: none), its thread id and
  // the processors it may use, set once it runs.
  std::atomic<int> cpu_{-1};
  std::atomic<pid_t> tid_{0};
#ifdef __linux__
  cpu_set_t allowed_{};
#endif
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

}  // namespace detail

using detail::Backer;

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

bool GiveBackOnBacker(TGiveBack giveBack, void* p, std::size_t size) noexcept {
  if (giveBack == nullptr || p == nullptr || size == 0) return false;
  try {
    return Backer::Get().GiveBack(giveBack, p, size);
  } catch (...) {
    return false;
  }
}

void WaitForBacking() noexcept {
  try {
    Backer::Get().Wait();
  } catch (...) {
  }
}

void TBackerTask::Start(std::function<void()> work) {
  work_ = std::move(work);
  error_ = nullptr;
  started_ = true;
  onBacker_ = false;
  try {
    onBacker_ = Backer::Get().Queue(*this);
  } catch (...) {
    // Not queued: Wait does the work.
  }
}

void TBackerTask::Wait() {
  if (!started_) return;
  started_ = false;
  bool mine = !onBacker_;
  if (onBacker_) mine = Backer::Get().Finish(*this);
  if (mine) {
    work_();
  } else if (error_) {
    std::exception_ptr error = std::exchange(error_, nullptr);
    std::rethrow_exception(error);
  }
}

void TBackerTask::Drop() noexcept {
  if (!started_) return;
  started_ = false;
  if (onBacker_) {
    try {
      Backer::Get().Finish(*this);
    } catch (...) {
    }
  }
  error_ = nullptr;
}

}  // namespace xls
