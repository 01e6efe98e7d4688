#pragma once

namespace DURovevizadu {

// Process-wide C allocator settings for programs that run downloads; call it
// once from main(), before the first download.
//
// Qt's HTTP stack hands every received chunk (a few hundred KiB on a fast
// link) from its network thread to the GUI thread in a new buffer. With the
// C library's default policy most of those buffers come from fresh pages
// (large blocks are mapped and unmapped, freed heap tops are returned to the
// system at once), so every byte of a download also costs a page fault: about
// half of the engine's CPU time per GiB. Serving blocks below 2 MiB from the
// heap and keeping up to 16 MiB of freed heap for reuse removes that, for at
// most 16 MiB more resident memory per heap. Returns false where it does not
// apply (not the GNU C library).
bool tuneAllocatorForTransfers();

} // namespace DURovevizadu
