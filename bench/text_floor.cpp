// The text-alone floor of bench/apply_vs_cct.py: what carrying a point file
// through any transformation costs in text alone. Reads blank-separated
// lines of three numbers (longitude, latitude, height) from the file given,
// converts each with std::from_chars, applies a fixed affine map in place
// of a projection and calibration, and writes the three results with
// `decimals` digits after the point, formatted by hand (integer arithmetic,
// no printf, no locale), one line each, to standard output, in blocks.
//
// Usage: text_floor FILE [DECIMALS]   (DECIMALS 0 to 9, default 4)
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kPowers[] = {1,      10,      100,      1000,      10000,
                                     100000, 1000000, 10000000, 100000000, 1000000000};

// Appends value with `decimals` digits after the point, rounded half away
// from zero (the floor needs no more).
char* Fixed(double value, int decimals, char* p) {
  if (value < 0) {
    *p++ = '-';
    value = -value;
  }
  const std::uint64_t units = static_cast<std::uint64_t>(value * kPowers[decimals] + 0.5);
  std::uint64_t whole = units / kPowers[decimals];
  std::uint64_t fraction = units - whole * kPowers[decimals];
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  while (n > 0) *p++ = digits[--n];
  if (decimals > 0) {
    *p++ = '.';
    for (int k = decimals - 1; k >= 0; --k) {
      p[k] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    p += decimals;
  }
  return p;
}

bool WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(1, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: text_floor FILE [DECIMALS]\n");
    return 2;
  }
  const int decimals = argc > 2 ? std::atoi(argv[2]) : 4;
  if (decimals < 0 || decimals > 9) return 2;
  const int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) {
    std::perror("text_floor");
    return 1;
  }
  constexpr std::size_t kBlock = 1 << 20;
  std::vector<char> input(kBlock + 256);
  std::vector<char> output(kBlock);
  std::size_t kept = 0;  // bytes of a line begun in the previous block
  for (;;) {
    const ssize_t got = ::read(fd, input.data() + kept, kBlock);
    if (got < 0) return 1;
    const std::size_t size = kept + static_cast<std::size_t>(got);
    const bool atEnd = got == 0;
    const char* p = input.data();
    const char* const end = input.data() + size;
    char* out = output.data();
    for (;;) {
      const char* newline = static_cast<const char*>(std::memchr(p, '\n', end - p));
      if (newline == nullptr) {
        if (!atEnd || p == end) break;
        newline = end;
      }
      if (output.size() - static_cast<std::size_t>(out - output.data()) < 256) {
        if (!WriteAll(output.data(), static_cast<std::size_t>(out - output.data()))) return 1;
        out = output.data();
      }
      double v[3] = {0, 0, 0};
      const char* q = p;
      for (double& value : v) {
        while (q < newline && (*q == ' ' || *q == '\t')) ++q;
        q = std::from_chars(q, newline, value).ptr;
      }
      const double x = 111000.0 * v[0] + 12.5 * v[1] - 1.2e7;
      const double y = -9.5 * v[0] + 111200.0 * v[1] - 4.1e6;
      const double z = v[2] + 0.00002 * x - 0.000015 * y + 10.9;
      out = Fixed(x, decimals, out);
      *out++ = ' ';
      out = Fixed(y, decimals, out);
      *out++ = ' ';
      out = Fixed(z, decimals, out);
      *out++ = '\n';
      p = newline == end ? end : newline + 1;
    }
    if (!WriteAll(output.data(), static_cast<std::size_t>(out - output.data()))) return 1;
    kept = static_cast<std::size_t>(end - p);
    if (kept > 256) {
      std::fprintf(stderr, "text_floor: a line longer than 256 bytes\n");
      return 1;
    }
    std::memmove(input.data(), p, kept);
    if (atEnd) break;
  }
  return 0;
}
