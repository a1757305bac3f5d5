// Splitting a fuzzer's input into the values of a calibration run: a selector
// byte for the fits, then texts ended by 0x00 bytes, then raw doubles.
#ifndef QUORVIN_FUZZ_FUZZINPUT_H_
#define QUORVIN_FUZZ_FUZZINPUT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "driver/RunDriver.h"

namespace quorvin {

// Reads the next text up to a 0x00 byte (or the end).
inline std::string NextText(const uint8_t*& data, size_t& size) {
  const void* end = std::memchr(data, 0, size);
  const size_t length = end ? static_cast<const uint8_t*>(end) - data : size;
  std::string text(reinterpret_cast<const char*>(data), length);
  const size_t used = end ? length + 1 : length;
  data += used;
  size -= used;
  return text;
}

// Eight raw bytes as a double (any bit pattern), or the fallback when the
// input is used up.
inline double NextDouble(const uint8_t*& data, size_t& size, double fallback) {
  if (size < 8) return fallback;
  double value;
  std::memcpy(&value, data, 8);
  data += 8;
  size -= 8;
  return value;
}

// The run's flags from the input, output excepted. The selectors come first
// so that short inputs reach the fits.
inline RunFlags NextRunFlags(const uint8_t*& data, size_t& size) {
  const uint8_t selector = size > 0 ? data[0] : 0;
  if (size > 0) {
    ++data;
    --size;
  }
  RunFlags flags;
  const char* planeChoices[] = {"TGO", "", "tgo", "TGO "};
  const char* altChoices[] = {"TGO", "surface", "", "Surface"};
  flags.planefitdefine = planeChoices[selector & 3];
  flags.altfitdefine = altChoices[(selector >> 2) & 3];
  flags.GAUSSpoints = NextText(data, size);
  flags.Lonlatpoints = NextText(data, size);
  flags.ellipsoid = NextText(data, size);
  flags.centralMeridianLongitude = NextDouble(data, size, flags.centralMeridianLongitude);
  flags.centralOriginLatitude = NextDouble(data, size, flags.centralOriginLatitude);
  flags.surfaceheight = NextDouble(data, size, flags.surfaceheight);
  flags.xoffset = NextDouble(data, size, flags.xoffset);
  flags.yoffset = NextDouble(data, size, flags.yoffset);
  return flags;
}

}  // namespace quorvin

#endif  // QUORVIN_FUZZ_FUZZINPUT_H_
