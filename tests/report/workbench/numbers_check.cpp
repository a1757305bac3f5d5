// The number conversions and elementary functions the core relies on, for
// comparing the native build with the WebAssembly one (check_numbers.py):
// one line per case, "T" for those that must agree bit for bit (the shortest
// and fixed texts of doubles, the reading of decimal texts, hypot), "M" for
// sin, cos, tan and atan2, whose agreement is measured. The arguments come
// from a fixed sequence (xorshift), the same on both builds: random bit
// patterns, powers of two, decimals of survey sizes, latitudes and
// longitudes in radians, residual-sized pairs.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::uint64_t state = 88172645463325252ull;
std::uint64_t Next() {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}
double Unit() { return static_cast<double>(Next() >> 11) * 0x1p-53; }

double Argument(int i) {
  switch (i % 4) {
    case 0: {
      double v;
      std::uint64_t bits = Next();
      std::memcpy(&v, &bits, sizeof v);
      return std::isfinite(v) ? v : 1.0;
    }
    case 1: {
      // Each draw in a statement of its own: the order in which a call's
      // arguments are evaluated differs between compilers.
      const int power = static_cast<int>(Next() % 2000) - 1000;
      const double sign = Next() & 1 ? 1 : -1;
      return std::ldexp(1.0, power) * sign;
    }
    case 2: {
      const double digits = static_cast<double>(Next() % 100000000);
      const double places = static_cast<double>(Next() % 12);
      return digits / std::pow(10.0, places);
    }
    default:
      return (Unit() - 0.5) * 1e7;
  }
}

std::string Text(double v, bool fixed, int precision = -1) {
  char text[400];
  std::to_chars_result r =
      precision >= 0
          ? std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, precision)
      : fixed ? std::to_chars(text, text + sizeof text, v, std::chars_format::fixed)
              : std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

}  // namespace

int main() {
  for (int i = 0; i < 40000; ++i) {
    const double v = Argument(i);
    std::printf("T %s %s %s %s\n", Text(v, false).c_str(), Text(v, true).c_str(),
                std::fabs(v) < 1e12 ? Text(v, true, 4).c_str() : "-",
                std::fabs(v) < 1e12 ? Text(v, true, 9).c_str() : "-");
    // A decimal of up to 19 digits read back.
    char decimal[64];
    const unsigned long long whole = Next() % 10000000000ull;
    const unsigned long long fraction = Next() % 1000000000ull;
    const int exponent = static_cast<int>(Next() % 40) - 20;
    std::snprintf(decimal, sizeof decimal, "%llu.%llue%d", whole, fraction, exponent);
    double read = 0;
    const std::from_chars_result r = std::from_chars(decimal, decimal + std::strlen(decimal), read);
    std::printf("T %s %a %d\n", decimal, read, static_cast<int>(r.ptr - decimal));
    const double a = (Unit() - 0.5) * 0.2, b = (Unit() - 0.5) * 0.2;
    const double e = (Unit() - 0.5) * 2e4, n = (Unit() - 0.5) * 2e4;
    std::printf("T %a %a %a\n", std::hypot(a, b), std::hypot(e, n), std::hypot(v, a));
    const double phi = Unit() * 1.2, lambda = (Unit() - 0.5) * 0.1;
    std::printf("M %a %a %a %a %a %a\n", std::sin(phi), std::cos(phi), std::tan(phi),
                std::sin(lambda), std::cos(lambda), std::atan2(e, n));
  }
  return 0;
}
