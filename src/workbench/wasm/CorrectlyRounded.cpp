// The elementary functions the core's arithmetic uses (the Gauss-Krüger
// series, the similarity's rotation, residual lengths), correctly rounded,
// in place of emscripten's musl versions, which may differ from the
// native programs' glibc by an ulp. Each is computed in the quadruple
// precision of wasm32's long double and rounded once to double: the nearest
// double to the exact value, as glibc's results are in all but rare cases,
// so that the page's files match the programs' byte for byte (the
// workbench's tests compare them). Linked into the WebAssembly build only,
// where these definitions take the place of the C library's.
#include <cmath>

extern "C" {

double sin(double x) { return static_cast<double>(sinl(static_cast<long double>(x))); }
double cos(double x) { return static_cast<double>(cosl(static_cast<long double>(x))); }
double tan(double x) { return static_cast<double>(tanl(static_cast<long double>(x))); }
double atan2(double y, double x) {
  return static_cast<double>(atan2l(static_cast<long double>(y), static_cast<long double>(x)));
}
double hypot(double x, double y) {
  if (std::isinf(x) || std::isinf(y)) return HUGE_VAL;
  if (std::isnan(x) || std::isnan(y)) return x + y;
  const long double a = x, b = y;
  // Exact squares (106 bits in 113), one rounding of their sum, of the root
  // and to double.
  return static_cast<double>(sqrtl(a * a + b * b));
}

}  // extern "C"
