// METIS' two ordering functions for the static-pie Quorvin
// (QUORVIN_STATIC_LIBC): not loaded, refused.
//
// The other programs open libmetis.so.5 at CHOLMOD's first call for a sparse
// ordering (MetisOnDemand.cpp). A program that links the C library statically
// could only open it through the static dlopen, which loads the system's
// shared C library beside the one linked in and works only with exactly that
// glibc. Quorvin's fits solve dense QR and never order a sparse matrix, so
// the static link (-Wl,--wrap for both functions,
// cmake/QuorvinStaticLink.cmake) sends CHOLMOD's calls here: each says so on
// standard error and returns METIS_ERROR, which CHOLMOD reports as a failed
// ordering.
#include <metis.h>

#include <cstdio>

namespace quorvin {
namespace {

int Refused() {
  std::fprintf(stderr, "cannot order a sparse matrix: METIS is not loaded by a static program\n");
  return METIS_ERROR;
}

}  // namespace

extern "C" int __wrap_METIS_NodeND(idx_t*, idx_t*, idx_t*, idx_t*, idx_t*, idx_t*, idx_t*) {
  return Refused();
}

extern "C" int __wrap_METIS_ComputeVertexSeparator(idx_t*, idx_t*, idx_t*, idx_t*, idx_t*, idx_t*,
                                                   idx_t*) {
  return Refused();
}

}  // namespace quorvin
