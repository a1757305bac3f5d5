// The three entry points of GCC's OpenMP runtime that the static CHOLMOD
// calls, for a team of one thread: a parallel region runs at once on the
// calling thread, which is thread 0 of 1.
//
// Debian's CHOLMOD is built with OpenMP, and libgomp's archive initialises
// itself before main (its OMP_* variables, the machine's possible CPUs, the
// thread's affinity) in every run, although no fit of these programs makes a
// sparse factorisation and so none enters a parallel region. A team of one
// is a conforming OpenMP team: CHOLMOD's regions divide their work by
// omp_get_num_threads() and omp_get_thread_num(), so thread 0 does all of
// it, and a sparse factorisation gives the same factor as before, serially.
// Linked after the static CHOLMOD in place of libgomp.a (see
// cmake/QuorvinStaticLink.cmake); nothing includes this file.

extern "C" {

// A `#pragma omp parallel` region as GCC compiles it: FN is the outlined
// body, DATA its shared variables; the requested team size and the flags
// (proc_bind) do not matter for a team of one.
void GOMP_parallel(void (*fn)(void*), void* data, unsigned /*num_threads*/, unsigned /*flags*/) {
  fn(data);
}

int omp_get_num_threads() { return 1; }

int omp_get_thread_num() { return 0; }

}  // extern "C"
