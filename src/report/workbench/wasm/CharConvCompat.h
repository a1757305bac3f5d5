// The conversions of doubles to and from text that C++17's <charconv>
// defines and that the libc++ of Debian's emscripten (3.1.6) does not have:
// std::to_chars of a double, shortest (in the shorter of fixed and
// scientific form, or in fixed form) and with a precision in fixed form,
// and std::from_chars of a double. The WebAssembly build of the workbench
// includes this header before every source (-include), so that the core's
// sources compile unchanged; the native build never sees it.
//
// They are made from musl's printf and strtod, which are exact (correctly
// rounded both ways), and give the text the standard asks for: the shortest
// forms are the fewest significant digits that read back as the same double,
// the closest of them to it, as libstdc++ writes them. The workbench's tests
// compare the calibration files and point files the page writes with the
// native programs' byte for byte.
#ifndef QUORVIN_WORKBENCH_WASM_CHARCONVCOMPAT_H_
#define QUORVIN_WORKBENCH_WASM_CHARCONVCOMPAT_H_

#ifdef __cplusplus

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace quorvin_charconv {

// The digits (no point) and the decimal exponent of the first digit of
// value > 0 correctly rounded to n significant digits (printf's %.*e).
inline void Rounded(double value, int n, std::string* digits, int* exponent) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*e", n - 1, value);
  const char* e = std::strchr(text, 'e');
  digits->clear();
  for (const char* p = text; p < e; ++p) {
    if (*p != '.') *digits += *p;
  }
  *exponent = std::atoi(e + 1);
}

inline bool ReadsBack(const std::string& digits, int exponent, double value) {
  char probe[64];
  std::snprintf(probe, sizeof probe, "%se%d", digits.c_str(),
                exponent - static_cast<int>(digits.size()) + 1);
  return std::strtod(probe, nullptr) == value;
}

// An n-digit neighbour (one unit in the last digit up or down) of the
// rounded digits that reads back as value: at a power of two the reading
// interval below the value is half the one above, so one may where the
// rounded digits do not.
inline bool Neighbour(double value, int n, std::string* digits, int* exponent) {
  std::string d;
  int e = 0;
  Rounded(value, n, &d, &e);
  for (int step : {1, -1}) {
    const long long candidate = std::atoll(d.c_str()) + step;
    const std::string c = std::to_string(candidate);
    if (candidate <= 0 || static_cast<int>(c.size()) != n) continue;
    if (ReadsBack(c, e, value)) {
      *digits = c;
      *exponent = e;
      return true;
    }
  }
  return false;
}

// The shortest significant digits of finite value > 0 that read back as it
// (the closest such when several of that length do): digits (no point) and
// the decimal exponent of the first digit. Fifteen digits always hold a
// decimal of fewer that reads back (a normal double resolves more than 15),
// so the rounding to 15 with its trailing zeros dropped is the shortest when
// it reads back; else 16 digits, else 17, which always do.
inline void ShortestDigits(double value, std::string* digits, int* exponent) {
  if (value < 2.2250738585072014e-308) {
    // A subnormal holds fewer digits: every length is tried.
    for (int n = 1; n < 17; ++n) {
      Rounded(value, n, digits, exponent);
      if (ReadsBack(*digits, *exponent, value) || Neighbour(value, n, digits, exponent)) return;
    }
    Rounded(value, 17, digits, exponent);
    return;
  }
  Rounded(value, 15, digits, exponent);
  if (ReadsBack(*digits, *exponent, value) || Neighbour(value, 15, digits, exponent)) {
    while (digits->size() > 1 && digits->back() == '0') digits->pop_back();
    return;
  }
  Rounded(value, 16, digits, exponent);
  if (ReadsBack(*digits, *exponent, value)) return;
  if (Neighbour(value, 16, digits, exponent)) return;
  Rounded(value, 17, digits, exponent);
}

// digits with the first at decimal exponent exponent, in fixed form.
inline std::string FixedForm(const std::string& digits, int exponent) {
  const int n = static_cast<int>(digits.size());
  std::string text;
  if (exponent < 0) {
    text = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else if (exponent + 1 >= n) {
    text = digits + std::string(static_cast<std::size_t>(exponent + 1 - n), '0');
  } else {
    text = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
           digits.substr(static_cast<std::size_t>(exponent + 1));
  }
  return text;
}

// In scientific form as printf's %e writes it (at least two exponent digits).
inline std::string ScientificForm(const std::string& digits, int exponent) {
  std::string text = digits.substr(0, 1);
  if (digits.size() > 1) text += "." + digits.substr(1);
  char e[16];
  std::snprintf(e, sizeof e, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return text + e;
}

inline std::to_chars_result Put(char* first, char* last, const std::string& text) {
  if (static_cast<std::size_t>(last - first) < text.size()) {
    return {last, std::errc::value_too_large};
  }
  std::memcpy(first, text.data(), text.size());
  return {first + text.size(), std::errc()};
}

inline std::string Special(double value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  return value < 0 ? "-inf" : "inf";
}

inline std::to_chars_result Shortest(char* first, char* last, double value, bool fixedOnly) {
  if (!std::isfinite(value)) return Put(first, last, Special(value));
  const std::string sign = std::signbit(value) ? "-" : "";
  if (value == 0) return Put(first, last, sign + "0");
  std::string digits;
  int exponent = 0;
  ShortestDigits(std::fabs(value), &digits, &exponent);
  // In fixed form with the fewest decimals that read back, as printf writes
  // it: beyond the shortest digits a large value shows its exact integer.
  std::string fixed = FixedForm(digits, exponent);
  const int decimals = std::max(0, static_cast<int>(digits.size()) - 1 - exponent);
  char text[400];
  std::snprintf(text, sizeof text, "%.*f", decimals, std::fabs(value));
  if (std::strtod(text, nullptr) == std::fabs(value)) fixed = text;
  if (fixedOnly) return Put(first, last, sign + fixed);
  const std::string scientific = ScientificForm(digits, exponent);
  return Put(first, last, sign + (scientific.size() < fixed.size() ? scientific : fixed));
}

}  // namespace quorvin_charconv

namespace std {

inline to_chars_result to_chars(char* first, char* last, double value) {
  return quorvin_charconv::Shortest(first, last, value, false);
}

inline to_chars_result to_chars(char* first, char* last, double value, chars_format format) {
  return quorvin_charconv::Shortest(first, last, value, format == chars_format::fixed);
}

inline to_chars_result to_chars(char* first, char* last, double value, chars_format format,
                                int precision) {
  std::string text;
  if (!std::isfinite(value)) {
    text = quorvin_charconv::Special(value);
  } else {
    const char* pattern = format == chars_format::scientific ? "%.*e"
                          : format == chars_format::general  ? "%.*g"
                                                             : "%.*f";
    const int size = std::snprintf(nullptr, 0, pattern, precision, value);
    text.resize(static_cast<std::size_t>(size) + 1);
    std::snprintf(&text[0], text.size(), pattern, precision, value);
    text.resize(static_cast<std::size_t>(size));
  }
  return quorvin_charconv::Put(first, last, text);
}

// The general format: an optional minus, digits with an optional point and
// exponent, or inf, infinity, nan (any letter case); no plus, no blanks, no
// hexadecimal.
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
  const char* p = first;
  if (p < last && *p == '-') ++p;
  bool digit = false;
  const char* q = p;
  while (q < last && *q >= '0' && *q <= '9') {
    ++q;
    digit = true;
  }
  if (q < last && *q == '.') {
    ++q;
    while (q < last && *q >= '0' && *q <= '9') {
      ++q;
      digit = true;
    }
  }
  const char* end = q;
  if (digit && q < last && (*q == 'e' || *q == 'E')) {
    const char* r = q + 1;
    if (r < last && (*r == '+' || *r == '-')) ++r;
    const char* s = r;
    while (s < last && *s >= '0' && *s <= '9') ++s;
    if (s > r) end = s;
  }
  if (!digit) {
    const auto word = [&](const char* w) {
      const std::size_t n = std::strlen(w);
      if (static_cast<std::size_t>(last - p) < n) return false;
      for (std::size_t i = 0; i < n; ++i) {
        if ((p[i] | 0x20) != w[i]) return false;
      }
      return true;
    };
    if (word("infinity")) {
      end = p + 8;
    } else if (word("inf")) {
      end = p + 3;
    } else if (word("nan")) {
      end = p + 3;
    } else {
      return {first, errc::invalid_argument};
    }
  }
  const std::string text(first, end);
  errno = 0;
  const double v = std::strtod(text.c_str(), nullptr);
  if (errno == ERANGE &&
      (v == HUGE_VAL || v == -HUGE_VAL || v == 0 || std::fabs(v) < 2.2250738585072014e-308)) {
    return {end, errc::result_out_of_range};
  }
  value = v;
  return {end, errc()};
}

}  // namespace std

#endif  // __cplusplus

#endif  // QUORVIN_WORKBENCH_WASM_CHARCONVCOMPAT_H_
