// How the programs hold their memory: buffers of megabytes kept for reuse.
#ifndef QUORVIN_DRIVER_PROCESSMEMORY_H_
#define QUORVIN_DRIVER_PROCESSMEMORY_H_

namespace quorvin {

// Sets the C library's allocator, once at the start of main, to take every
// buffer from the heap and to keep what is freed there for the next buffer,
// instead of giving each buffer of 128 KiB and more its own mapping and
// returning it to the system when freed. A run over a large site passes
// through buffers of megabytes again and again (the flag file and its list
// texts, the parsed points, the solver's matrices at every iteration, the
// document), and each returned buffer had to be cleared page by page by the
// system when the next was taken: a million points took over a million page
// faults, some 40 % of the run. Kept, a freed buffer is reused at once; the
// peak of memory stays that of the largest phase, as the phases free what
// they took before the next begins. What a run computes and writes does not
// change.
void KeepLargeBuffers();

}  // namespace quorvin

#endif  // QUORVIN_DRIVER_PROCESSMEMORY_H_
