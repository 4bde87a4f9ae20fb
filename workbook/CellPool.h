// Small-object memory for cells and the cell storage's blocks: sizes up to
// kMaxPooledSize come from per-size free lists carved out of large chunks, with
// no per-object header, so a sheet of a million cells costs about the objects'
// own size and freeing them is a list push each. Larger sizes go to the global
// operator new.
//
// Threads: each thread allocates and frees through its own lists without
// locking; an object may be freed on another thread than the one that made it
// (it then joins that thread's lists). When a thread ends, its free lists go to
// a shared reserve that other threads take from before carving new chunks.
// Chunks are never given back to the system: memory freed is kept for the next
// cells of the process.
//
// Throws: Allocate raises std::bad_alloc when the system has no memory left;
// Free never raises.
#pragma once

#include <cstddef>

namespace xls::cellpool {

inline constexpr std::size_t kMaxPooledSize = 256;

void* Allocate(std::size_t size);
// `size` must be the size passed to Allocate.
void Free(void* p, std::size_t size) noexcept;

}  // namespace xls::cellpool
