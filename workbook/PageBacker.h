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
// The backer starts with the first wish and lives as long as the process.
// Never raises.
#pragma once

#include <cstddef>

namespace xls {

// Asks for the whole pages inside [p, p + size) to be backed soon.
void BackAhead(void* p, std::size_t size) noexcept;

// Forgets the wishes for pages of [p, p + size), waiting for the one being
// carried out if it has some: before pages are given back, so that they are
// not backed again behind the caller's back.
void ForgetBacking(void* p, std::size_t size) noexcept;

// Waits until every wish made so far has been carried out (for tests).
void WaitForBacking() noexcept;

}  // namespace xls
