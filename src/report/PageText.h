// A report page made piece by piece: its text gathered in one buffer and
// handed on in pieces of about a megabyte as it grows, so that the page of
// a hundred thousand points is never held whole (or kept whole, for a
// caller that wants the text).
#ifndef QUORVIN_REPORT_PAGETEXT_H_
#define QUORVIN_REPORT_PAGETEXT_H_

#include <cstddef>
#include <functional>
#include <string>

namespace quorvin {

class PageText {
 public:
  using Put = std::function<bool(const char* data, std::size_t size)>;

  // Pieces go to *put (which gives false to refuse them, stopping the page);
  // with none, the text is kept whole.
  explicit PageText(const Put* put = nullptr) : put_(put) {
    if (put_ != nullptr) text_.reserve(kPiece + kPiece / 4);
  }

  // The buffer to append to.
  std::string& text() { return text_; }

  // Hands the buffer on once it holds a piece; to be called between
  // elements of the page, as often as convenient.
  void Piece() {
    if (put_ != nullptr && ok_ && text_.size() >= kPiece) Hand();
  }

  // Hands on the rest. False when a piece was refused.
  bool Finish() {
    if (put_ != nullptr && ok_ && !text_.empty()) Hand();
    return ok_;
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 20;

  void Hand() {
    ok_ = (*put_)(text_.data(), text_.size());
    text_.clear();
  }

  const Put* put_;
  std::string text_;
  bool ok_ = true;
};

}  // namespace quorvin

#endif  // QUORVIN_REPORT_PAGETEXT_H_
