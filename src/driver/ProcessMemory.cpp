#include "driver/ProcessMemory.h"

#include <malloc.h>

namespace quorvin {

void KeepLargeBuffers() {
  // No buffer gets a mapping of its own (each would be returned when freed);
  // freed memory at the top of the heap is not given back below 1 GiB.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

}  // namespace quorvin
