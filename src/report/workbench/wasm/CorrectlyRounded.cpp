// The elementary functions the core's arithmetic uses (the Gauss-Krüger
// series, the similarity's rotation, residual lengths), in place of
// emscripten's musl versions, which differ from the native programs' glibc
// in the last bit for some 3 % (sin, cos, tan) to 18 % (atan2) of
// arguments. sin, cos, tan and atan2 are computed in the quadruple precision
// of wasm32's long double and rounded once: the nearest double, which is
// glibc's result for all but about 0.1 % to 0.25 % of arguments; hypot by
// glibc's own algorithm, bit for bit. So the page's figures and files
// match the programs' to the last bit but for rare arguments, and always to
// far below 1e-9 m (docs/workbench.md). Linked into the WebAssembly build
// only, where these definitions take the place of the C library's.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" {}  // extern "C"

namespace {

// The last results of a function of one double, by its argument's bits: a
// design recomputed after a change projects the same points again, and
// quadruple precision costs some microseconds a call. An exact memo: a
// result is only ever the function's own for that argument.
template <long double (*F)(long double)>
double Remembered(double x) {
  struct Entry {
    std::uint64_t bits;
    double value;
  };
  constexpr std::size_t kSize = 1 << 16;
  static Entry* entries = [] {
    Entry* e = new Entry[kSize];
    for (std::size_t i = 0; i < kSize; ++i) e[i] = {~std::uint64_t{0}, 0.0};  // a NaN's bits
    return e;
  }();
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  Entry& entry = entries[(bits ^ (bits >> 29) ^ (bits >> 47)) & (kSize - 1)];
  if (entry.bits == bits) return entry.value;
  const double value = static_cast<double>(F(static_cast<long double>(x)));
  entry = {bits, value};
  return value;
}

long double Sin(long double x) { return sinl(x); }
long double Cos(long double x) { return cosl(x); }
long double Tan(long double x) { return tanl(x); }

}  // namespace

extern "C" {

double sin(double x) { return Remembered<Sin>(x); }
double cos(double x) { return Remembered<Cos>(x); }
double tan(double x) { return Remembered<Tan>(x); }
double atan2(double y, double x) {
  return static_cast<double>(atan2l(static_cast<long double>(y), static_cast<long double>(x)));
}
namespace {

// Borges' correction of the root of a sum of squares (C. F. Borges, "An
// improved algorithm for hypot(a, b)", 2019, the variant without a fused
// multiply-add): ax >= ay > 0, neither huge nor tiny.
double HypotKernel(double ax, double ay) {
  double h = std::sqrt(ax * ax + ay * ay);
  double t1, t2;
  if (h <= 2.0 * ay) {
    const double delta = h - ay;
    t1 = ax * (2.0 * delta - ax);
    t2 = (delta - 2.0 * (ax - ay)) * delta;
  } else {
    const double delta = h - ax;
    t1 = 2.0 * delta * (ax - 2.0 * ay);
    t2 = (4.0 * delta - ay) * ay + delta * delta;
  }
  h -= (t1 + t2) / (2.0 * h);
  return h;
}

}  // namespace

// sqrt(x^2 + y^2) by Borges' corrected root, which is what glibc computes
// on x86-64 (the tests compare 2 million residual-sized pairs bit for bit):
// nearly always the nearest double. Huge and tiny pairs are scaled by 2^600
// (exact), and a pair whose smaller part is below 2^-54 of the larger is
// their sum.
double hypot(double x, double y) {
  if (std::isinf(x) || std::isinf(y)) return HUGE_VAL;
  if (std::isnan(x) || std::isnan(y)) return x + y;
  x = std::fabs(x);
  y = std::fabs(y);
  const double ax = x < y ? y : x;
  const double ay = x < y ? x : y;
  constexpr double kScale = 0x1p-600, kLarge = 0x1p+511, kTiny = 0x1p-511, kEps = 0x1p-54;
  if (ax > kLarge) {
    if (ay <= ax * kEps) return ax + ay;
    return HypotKernel(ax * kScale, ay * kScale) / kScale;
  }
  if (ay < kTiny) {
    if (ax >= ay / kEps) return ax + ay;
    return HypotKernel(ax / kScale, ay / kScale) * kScale;
  }
  if (ay <= ax * kEps) return ax + ay;
  return HypotKernel(ax, ay);
}

}  // extern "C"
