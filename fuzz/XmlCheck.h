// Stops a fuzzing run when a page is not well-formed XML: valid UTF-8 without
// control characters (tab, line feed and carriage return aside), an optional
// leading <!DOCTYPE ...>, every element closed in order, attribute values in
// double quotes, and no '<' or bare '&' in text or attribute values (only the
// five XML entities and numeric character references).
#ifndef QUORVIN_FUZZ_XMLCHECK_H_
#define QUORVIN_FUZZ_XMLCHECK_H_

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace xml_check {

// Prints the byte offset and up to 160 bytes of text from 80 before it, so at = 200 shows bytes
// 120 to 279, then aborts. Being noreturn lets callers use it as a guard and carry on without a
// return value.
[[noreturn]] inline void Fail(const std::string& text, size_t at, const char* why) {
  std::fprintf(stderr, "page is not well-formed at byte %zu: %s\n%s\n", at, why,
               text.substr(at > 80 ? at - 80 : 0, 160).c_str());
  std::abort();
}

inline void RequireUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') Fail(text, i, "control character");
      if (c == 0x7f) Fail(text, i, "DEL");
      ++i;
      continue;
    }
    // The lead byte gives the sequence length: 0xE2 means 3. Continuation bytes (0x80 to 0xBF) and
    // 0xC0 and 0xC1, which could only start overlong forms, give 0 and are refused. The size test
    // below keeps the continuation loop inside the text.
    size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
    if (length == 0 || c > 0xf4 || i + length > text.size()) Fail(text, i, "bad UTF-8 lead");
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) Fail(text, i, "bad UTF-8");
    }
    i += length;
  }
}

// An entity or character reference at text[i] == '&'; gives its length.
inline size_t Reference(const std::string& text, size_t i) {
  static const char* kNamed[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
  for (const char* named : kNamed) {
    if (text.compare(i, std::strlen(named), named) == 0) return std::strlen(named);
  }
  size_t k = i + 1;
  if (k < text.size() && text[k] == '#') {
    ++k;
    // Remembers where the digits start, so that "&#;" is refused. For "&#38;" k stops at i + 4, on
    // the semicolon, and the length returned is 5.
    const size_t digits = k;
    while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
    if (k > digits && k < text.size() && text[k] == ';') return k + 1 - i;
  }
  Fail(text, i, "bare '&'");
}

// Returns the index just past the name, not its length as Reference does. An empty name fails, so
// a "<" followed by "!" or "?" stops the run here.
inline size_t Name(const std::string& text, size_t i) {
  size_t k = i;
  while (k < text.size() && (std::isalnum(static_cast<unsigned char>(text[k])) || text[k] == '-' ||
                             text[k] == ':' || text[k] == '_')) {
    ++k;
  }
  if (k == i) Fail(text, i, "missing name");
  return k;
}

inline void SkipSpace(const std::string& text, size_t* i) {
  while (*i < text.size() && std::isspace(static_cast<unsigned char>(text[*i]))) ++*i;
}

}  // namespace xml_check

// Walks the text once, with open as the stack of elements not yet closed. Each branch moves i past
// what it has checked, so the loop ends.
inline void RequireWellFormedXml(const std::string& text) {
  using namespace xml_check;
  RequireUtf8(text);
  std::vector<std::string> open;
  size_t i = 0;
  // Accepted only at byte 0 and skipped up to the first '>'.
  if (text.compare(0, 9, "<!DOCTYPE") == 0) {
    i = text.find('>');
    if (i == std::string::npos) Fail(text, 0, "unended DOCTYPE");
    ++i;
  }
  bool rootSeen = false;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '&') {
      i += Reference(text, i);
    } else if (c != '<') {
      if (open.empty() && !std::isspace(static_cast<unsigned char>(c))) {
        Fail(text, i, "text outside the root element");
      }
      ++i;
    } else if (i + 1 < text.size() && text[i + 1] == '/') {
      const size_t end = Name(text, i + 2);
      const std::string name = text.substr(i + 2, end - i - 2);
      // Comparing with the innermost open element refuses "<a><b></a>", and the empty test must
      // come first because back() needs an element.
      if (open.empty() || open.back() != name) Fail(text, i, "end tag out of order");
      open.pop_back();
      if (end >= text.size() || text[end] != '>') Fail(text, end, "unended end tag");
      i = end + 1;
    } else {
      // An empty stack after a root was seen means the root has closed, also when it was written
      // as "<a/>".
      if (open.empty() && rootSeen) Fail(text, i, "second root element");
      rootSeen = true;
      size_t k = Name(text, i + 1);
      const std::string name = text.substr(i + 1, k - i - 1);
      std::vector<std::string> attributes;
      for (;;) {
        SkipSpace(text, &k);
        if (k >= text.size()) Fail(text, i, "unended tag");
        // Leaves k on the '>' or the '/', which the test after the loop uses to tell the two
        // endings apart.
        if (text[k] == '>' || text.compare(k, 2, "/>") == 0) break;
        const size_t attributeEnd = Name(text, k);
        const std::string attribute = text.substr(k, attributeEnd - k);
        for (const std::string& seen : attributes) {
          if (seen == attribute) Fail(text, k, "repeated attribute");
        }
        attributes.push_back(attribute);
        k = attributeEnd;
        if (text.compare(k, 2, "=\"") != 0) Fail(text, k, "attribute value not in double quotes");
        k += 2;
        while (k < text.size() && text[k] != '"') {
          if (text[k] == '<') Fail(text, k, "'<' in an attribute value");
          // Steps over a whole reference, so "&quot;" never ends the value; only a literal quote
          // does.
          k += text[k] == '&' ? Reference(text, k) : 1;
        }
        if (k >= text.size()) Fail(text, i, "unended attribute value");
        ++k;
      }
      if (text[k] == '>') {
        open.push_back(name);
        i = k + 1;
      } else {
        // A self-closed element is never pushed, so it expects no end tag.
        i = k + 2;
      }
    }
  }
  if (!open.empty()) Fail(text, text.size(), "unclosed element");
  // Catches an empty text, or one with only a DOCTYPE and white space.
  if (!rootSeen) Fail(text, 0, "no root element");
}

#endif  // QUORVIN_FUZZ_XMLCHECK_H_
