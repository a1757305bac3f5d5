// Writes the tables of the GB18030 codec (Gb18030.h) as C++ source, from the
// C library's iconv of the build machine: every one-, two- and four-byte
// sequence decoded, every code point encoded. Run by the build:
//   MakeGb18030Tables OUTPUT.cpp
// The programs then convert without iconv, which a statically linked C
// library can only do by loading its converter modules at run time.
//
// Sequences of GB18030: one byte 00..FF; two bytes, the first 81..FE, the
// second 40..7E or 80..FE; four bytes 81..FE 30..39 81..FE 30..39, numbered
// linearly as ((b1-0x81)*10 + b2-0x30)*1260 + (b3-0x81)*10 + b4-0x30. A
// sequence that iconv does not decode to exactly one code point has none.
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kTwoByteSlots = 126 * 190;

// One code point from bytes, or -1.
long Decode(iconv_t cd, const unsigned char* bytes, std::size_t length) {
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[4];
  for (std::size_t k = 0; k < length; ++k) in[k] = static_cast<char>(bytes[k]);
  unsigned char out[16];
  char* inp = in;
  char* outp = reinterpret_cast<char*>(out);
  std::size_t inLeft = length, outLeft = sizeof out;
  if (::iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1)) return -1;
  if (inLeft != 0 || sizeof out - outLeft != 4) return -1;
  return static_cast<long>(out[0] | (out[1] << 8) | (out[2] << 16) |
                           (static_cast<std::uint32_t>(out[3]) << 24));
}

// The bytes of code point cp, or empty.
std::string Encode(iconv_t cd, std::uint32_t cp) {
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[4] = {static_cast<char>(cp & 0xFF), static_cast<char>((cp >> 8) & 0xFF),
                static_cast<char>((cp >> 16) & 0xFF), static_cast<char>(cp >> 24)};
  char out[16];
  char* inp = in;
  char* outp = out;
  std::size_t inLeft = 4, outLeft = sizeof out;
  if (::iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1)) return "";
  if (inLeft != 0) return "";
  std::size_t used = sizeof out - outLeft;
  outLeft = sizeof out - used;
  if (::iconv(cd, nullptr, nullptr, &outp, &outLeft) == static_cast<std::size_t>(-1)) return "";
  used = sizeof out - outLeft;
  return std::string(out, used);
}

std::uint32_t Linear(const unsigned char b[4]) {
  return ((b[0] - 0x81u) * 10 + (b[1] - 0x30u)) * 1260 + (b[2] - 0x81u) * 10 + (b[3] - 0x30u);
}

struct Run {
  std::uint32_t from;   // first key of the run
  std::uint32_t count;  // keys in it
  std::uint32_t to;     // value of the first key
};

// Runs of consecutive keys with consecutive values.
void AddToRuns(std::uint32_t key, std::uint32_t value, std::vector<Run>* runs) {
  if (!runs->empty()) {
    Run& last = runs->back();
    if (key == last.from + last.count && value == last.to + last.count) {
      ++last.count;
      return;
    }
  }
  runs->push_back({key, 1, value});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
    return 2;
  }
  const iconv_t decoder = ::iconv_open("UTF-32LE", "GB18030");
  const iconv_t encoder = ::iconv_open("GB18030", "UTF-32LE");
  if (decoder == reinterpret_cast<iconv_t>(-1) || encoder == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "%s: the C library has no GB18030 converter\n", argv[0]);
    return 1;
  }

  // Decoding.
  std::vector<long> oneByte(256, -1);
  for (unsigned b = 0; b < 256; ++b) {
    const unsigned char bytes[1] = {static_cast<unsigned char>(b)};
    oneByte[b] = Decode(decoder, bytes, 1);
  }
  std::vector<std::uint32_t> twoByte(kTwoByteSlots, 0);
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const unsigned char bytes[2] = {static_cast<unsigned char>(lead),
                                      static_cast<unsigned char>(trail)};
      const long cp = Decode(decoder, bytes, 2);
      const std::size_t slot = (lead - 0x81) * 190 + (trail < 0x7F ? trail - 0x40 : trail - 0x41);
      if (cp > 0) twoByte[slot] = static_cast<std::uint32_t>(cp);
    }
  }
  std::vector<Run> fourByteDecode;
  for (unsigned b1 = 0x81; b1 <= 0xFE; ++b1) {
    for (unsigned b2 = 0x30; b2 <= 0x39; ++b2) {
      for (unsigned b3 = 0x81; b3 <= 0xFE; ++b3) {
        for (unsigned b4 = 0x30; b4 <= 0x39; ++b4) {
          const unsigned char bytes[4] = {
              static_cast<unsigned char>(b1), static_cast<unsigned char>(b2),
              static_cast<unsigned char>(b3), static_cast<unsigned char>(b4)};
          const long cp = Decode(decoder, bytes, 4);
          if (cp >= 0) AddToRuns(Linear(bytes), static_cast<std::uint32_t>(cp), &fourByteDecode);
        }
      }
    }
  }

  // Encoding, by code point: one byte, two bytes (as lead * 256 + trail),
  // or four bytes (as their linear number).
  std::vector<Run> oneByteEncode, fourByteEncode;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> twoByteEncode;
  for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string bytes = Encode(encoder, cp);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() == 1) {
      AddToRuns(cp, b[0], &oneByteEncode);
    } else if (bytes.size() == 2) {
      twoByteEncode.emplace_back(cp, b[0] * 256u + b[1]);
    } else if (bytes.size() == 4) {
      AddToRuns(cp, Linear(b), &fourByteEncode);
    } else if (!bytes.empty()) {
      std::fprintf(stderr, "%s: U+%04X encodes to %zu bytes\n", argv[0], cp, bytes.size());
      return 1;
    }
  }
  ::iconv_close(decoder);
  ::iconv_close(encoder);

  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out,
               "// Generated by MakeGb18030Tables from the C library's iconv; do not edit.\n"
               "#include <cstddef>\n#include <cstdint>\n\n"
               "namespace quorvin {\nnamespace gb18030 {\n\n"
               "struct Run {\n  std::uint32_t from;\n  std::uint32_t count;\n"
               "  std::uint32_t to;\n};\n\n");
  std::fprintf(out, "extern const std::int32_t kOneByte[256] = {");
  for (unsigned b = 0; b < 256; ++b) {
    std::fprintf(out, "%s%s%ld", b == 0 ? "" : ",", b % 16 == 0 ? "\n    " : " ", oneByte[b]);
  }
  std::fprintf(out, "};\n\nextern const std::uint32_t kTwoByte[%zu] = {", kTwoByteSlots);
  for (std::size_t k = 0; k < kTwoByteSlots; ++k) {
    std::fprintf(out, "%s%s0x%X", k == 0 ? "" : ",", k % 12 == 0 ? "\n    " : " ", twoByte[k]);
  }
  const auto writeRuns = [out](const char* name, const std::vector<Run>& runs) {
    std::fprintf(out, "};\n\nextern const std::size_t k%sCount = %zu;\n", name, runs.size());
    std::fprintf(out, "extern const Run k%s[%zu] = {", name, runs.size());
    for (std::size_t k = 0; k < runs.size(); ++k) {
      std::fprintf(out, "%s%s{0x%X, %u, 0x%X}", k == 0 ? "" : ",", k % 4 == 0 ? "\n    " : " ",
                   runs[k].from, runs[k].count, runs[k].to);
    }
  };
  writeRuns("FourByteDecode", fourByteDecode);
  writeRuns("OneByteEncode", oneByteEncode);
  writeRuns("FourByteEncode", fourByteEncode);
  // Two-byte sequences of code points in the Basic Multilingual Plane (all
  // but a few) in 16-bit pairs, the others apart: the workbench's page
  // carries these tables too.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> bmp, beyond;
  for (const auto& pair : twoByteEncode) (pair.first <= 0xFFFF ? bmp : beyond).push_back(pair);
  const auto writePairs = [out](const char* name, const char* type,
                                const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs) {
    std::fprintf(out, "};\n\nextern const std::size_t k%sCount = %zu;\n", name, pairs.size());
    // One pair at least: C++ has no empty arrays.
    std::fprintf(out, "extern const %s k%s[%zu][2] = {", type, name,
                 pairs.empty() ? std::size_t{1} : pairs.size());
    if (pairs.empty()) std::fprintf(out, "{0, 0}");
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      std::fprintf(out, "%s%s{0x%X, 0x%X}", k == 0 ? "" : ",", k % 6 == 0 ? "\n    " : " ",
                   pairs[k].first, pairs[k].second);
    }
  };
  writePairs("TwoByteEncode", "std::uint16_t", bmp);
  writePairs("TwoByteEncodeBeyondBmp", "std::uint32_t", beyond);
  std::fprintf(out, "};\n\n}  // namespace gb18030\n}  // namespace quorvin\n");
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
