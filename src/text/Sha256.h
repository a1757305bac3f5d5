// SHA-256 (FIPS 180-4) of bytes, for the checksum by which a calibration file
// names the grid it was made with: the same digest sha256sum prints.
#ifndef QUORVIN_TEXT_SHA256_H_
#define QUORVIN_TEXT_SHA256_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvin {

// A digest computed piece by piece: Add the bytes in order, then Hex.
class Sha256 {
 public:
  Sha256();
  // Appends bytes to the message.
  void Add(std::string_view bytes);
  // The digest of every byte added, as 64 lower-case hex digits. Ends the
  // message: call it once.
  std::string Hex();

 private:
  void Block(const unsigned char* block);

  std::array<std::uint32_t, 8> state_;
  std::array<unsigned char, 64> pending_{};
  std::size_t pendingBytes_ = 0;
  std::uint64_t totalBytes_ = 0;
};

// The digest of bytes, as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

// The digest of the file at path, read in pieces, as 64 lower-case hex
// digits, with its size in *bytes (when given). False, with *error naming the
// file and the system's reason, when it cannot be read.
bool Sha256OfFile(const std::string& path, std::string* hex, std::uint64_t* bytes,
                  std::string* error);

}  // namespace quorvin

#endif  // QUORVIN_TEXT_SHA256_H_
