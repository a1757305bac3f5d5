// METIS opened when it is first called, not at start-up.
//
// The static CHOLMOD that Ceres brings calls two METIS functions for the
// fill-reducing orderings of its sparse factorisations. Debian ships METIS
// as a shared library only, and loading it at every start cost about 0.5 ms
// of a sample calibration's 4 ms; no fit of these programs uses a sparse
// factorisation (they solve dense QR), so no run calls it. These two
// functions stand in for METIS' own in the link: the first call opens
// libmetis.so.5 and every call goes on to METIS' function of the same name.
// Should the library be missing, the call says so on standard error and
// returns METIS_ERROR, which CHOLMOD reports as a failed ordering.
#include <dlfcn.h>
#include <metis.h>

#include <cstdio>

namespace {

using OrderingFunction = int (*)(idx_t*, idx_t*, idx_t*, idx_t*, idx_t*, idx_t*, idx_t*);

struct Metis {
  OrderingFunction nodeNd = nullptr;
  OrderingFunction vertexSeparator = nullptr;
};

Metis Open() {
  Metis metis;
  void* library = ::dlopen("libmetis.so.5", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "cannot load METIS for a sparse ordering: %s\n", ::dlerror());
    return metis;
  }
  metis.nodeNd = reinterpret_cast<OrderingFunction>(::dlsym(library, "METIS_NodeND"));
  metis.vertexSeparator =
      reinterpret_cast<OrderingFunction>(::dlsym(library, "METIS_ComputeVertexSeparator"));
  if (metis.nodeNd == nullptr || metis.vertexSeparator == nullptr) {
    std::fprintf(stderr, "libmetis.so.5 lacks a METIS ordering function\n");
  }
  return metis;
}

const Metis& Loaded() {
  static const Metis metis = Open();  // once, also under threads
  return metis;
}

}  // namespace

extern "C" {

int METIS_NodeND(idx_t* nvtxs, idx_t* xadj, idx_t* adjncy, idx_t* vwgt, idx_t* options, idx_t* perm,
                 idx_t* iperm) {
  const OrderingFunction f = Loaded().nodeNd;
  if (f == nullptr) return METIS_ERROR;
  return f(nvtxs, xadj, adjncy, vwgt, options, perm, iperm);
}

int METIS_ComputeVertexSeparator(idx_t* nvtxs, idx_t* xadj, idx_t* adjncy, idx_t* vwgt,
                                 idx_t* options, idx_t* sepsize, idx_t* part) {
  const OrderingFunction f = Loaded().vertexSeparator;
  if (f == nullptr) return METIS_ERROR;
  return f(nvtxs, xadj, adjncy, vwgt, options, sepsize, part);
}

}  // extern "C"
