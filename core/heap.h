#pragma once

// Gives the pages of freed heap back to the system once the current event is handled, on a pool
// thread so that no frame waits for it. The allocator keeps freed pages for reuse, and a whole
// inbox list replacing another frees tens of megabytes at once: the answer's document and the
// records it replaced. Does nothing where the C library has no such call; calls made while one is
// under way are one.
void releaseFreedHeap();
