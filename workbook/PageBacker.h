// Backing memory ahead of its use, on a thread of its own. On a virtual
// machine the system's work of backing a fresh page (taking it, zeroing it,
// charging it, mapping it) is about as long as a large read's own work on
// the cells it holds. A store that grows by megabytes (the cell pool, the
// shared string table) asks for the pages it will fill next, and the backer
// backs them meanwhile, so that the reader finds them in place.
//
// Backing ahead only ever makes pages present: a page's content is never
// changed, and a range given back or mapped anew before the backer reaches
// it is backed for nothing (or refused by the system), never harmed. Asking
// never blocks: when the backer is behind, the oldest wishes are dropped and
// those pages are backed on first touch, as without it.
//
// The backer also carries out tasks a caller waits for (reading a file ahead
// of its use), before any wish.
//
// The backer starts with the first wish or task and lives as long as the
// process. Never raises, but for what a task raises, handed to its waiter.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>

namespace xls {

namespace detail {
class Backer;
}

// Asks for the whole pages inside [p, p + size) to be backed soon.
void BackAhead(void* p, std::size_t size) noexcept;

// Forgets the wishes for pages of [p, p + size), waiting for the one being
// carried out if it has some: before pages are given back, so that they are
// not backed again behind the caller's back.
void ForgetBacking(void* p, std::size_t size) noexcept;

// Waits until every wish made so far has been carried out (for tests).
void WaitForBacking() noexcept;

// Memory a caller gives back: `giveBack(p, size)` unmaps or discards it.
using TGiveBack = void (*)(void* p, std::size_t size) noexcept;

// Has the backer give [p, p + size) back with `giveBack`, when it has nothing
// else to do: a large book's teardown then runs on two processors, the
// caller giving back its next piece meanwhile. False when the caller must do
// it itself (no backer, or one that is busy). The memory is the backer's
// from then on; WaitForBacking waits for it too.
bool GiveBackOnBacker(TGiveBack giveBack, void* p, std::size_t size) noexcept;

// One piece of work done on the backer while its caller goes on. Without a
// backer (no thread could be started) the work is done by Wait.
class TBackerTask {
 public:
  TBackerTask() = default;
  // Waits for the work and forgets what it raised.
  ~TBackerTask() { Drop(); }
  TBackerTask(const TBackerTask&) = delete;
  TBackerTask& operator=(const TBackerTask&) = delete;

  // Hands `work` to the backer; a task given before must be waited for or
  // dropped first.
  void Start(std::function<void()> work);
  // Waits until the work is done (doing it here when the backer has not
  // begun it yet), and raises what it raised.
  void Wait();
  // Waits until the work is done, if any, and forgets what it raised.
  void Drop() noexcept;
  bool Started() const { return started_; }

 private:
  friend class detail::Backer;
  std::function<void()> work_;
  std::exception_ptr error_;
  bool started_ = false;   // the caller's, between Start and Wait/Drop
  bool onBacker_ = false;  // queued on the backer (else Wait does the work)
  // The backer's, under its mutex.
  bool queued_ = false;
  bool running_ = false;
};

}  // namespace xls
