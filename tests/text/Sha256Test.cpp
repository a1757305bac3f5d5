// SHA-256 against FIPS 180-4's examples and against sha256sum (coreutils)
// on messages of every length around the 64-byte block and its 56-byte
// padding boundary, fed whole and in odd pieces, and on a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/RunProgram.h"
#include "text/Sha256.h"

namespace quorvin {
namespace {

TEST(Sha256, TheStandardsExamples) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  Sha256 million;
  const std::string thousand(1000, 'a');
  for (int k = 0; k < 1000; ++k) million.Add(thousand);
  EXPECT_EQ(million.Hex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// The bytes of a message of n bytes: every byte value, in a scrambled order.
std::string Message(std::size_t n) {
  std::string bytes(n, '\0');
  unsigned state = static_cast<unsigned>(n) * 2654435761u + 1;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

TEST(Sha256, AgreesWithSha256sumAcrossTheBlockBoundaries) {
  TempDir dir;
  for (std::size_t n : {1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 121u, 127u, 128u, 129u, 1000u,
                        65535u, 65536u, 65537u, 200003u}) {
    SCOPED_TRACE(n);
    const std::string bytes = Message(n);
    const std::string path = dir.File("message.bin");
    WriteFile(path, bytes);
    const ProgramResult sum = RunProgram("/usr/bin/sha256sum", {"sha256sum", path}, dir.path());
    ASSERT_EQ(sum.status, 0) << sum.err;
    const std::string expected = sum.out.substr(0, 64);
    EXPECT_EQ(Sha256Hex(bytes), expected);
    // In pieces of 1, 7 and 100 bytes.
    for (std::size_t piece : {1u, 7u, 100u}) {
      Sha256 digest;
      for (std::size_t at = 0; at < n; at += piece) digest.Add(bytes.substr(at, piece));
      EXPECT_EQ(digest.Hex(), expected) << piece;
    }
    std::string hex, error;
    std::uint64_t size = 0;
    ASSERT_TRUE(Sha256OfFile(path, &hex, &size, &error)) << error;
    EXPECT_EQ(hex, expected);
    EXPECT_EQ(size, n);
  }
}

TEST(Sha256, AFileThatCannotBeReadSaysWhy) {
  std::string hex, error;
  EXPECT_FALSE(Sha256OfFile("/nonexistent/grid.gtx", &hex, nullptr, &error));
  EXPECT_EQ(error, "cannot read \"/nonexistent/grid.gtx\": No such file or directory");
}

}  // namespace
}  // namespace quorvin
