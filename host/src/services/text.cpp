/*
 * Walks UTF-8 text one sequence at a time to repair it, test it for white space or count its
 * UTF-16 units. The three public functions share one decoder, which reports either a valid
 * sequence's length and code point or how many bytes to skip. They advance by at least one byte
 * per step, so malformed input cannot stall them.
 */
#include "services/text.h"

namespace sarivo {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence starting at i (0 when invalid), and the
// length of the maximal invalid prefix to replace otherwise (in `bad`).
size_t sequence_at(std::string_view s, size_t i, size_t& bad, char32_t& cp) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  bad = 1;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  size_t need;
  // These bounds apply to the second byte only. E0 and F0 raise the lower one to refuse overlong
  // forms, ED lowers the upper one to refuse surrogates, and F4 does so to stop at U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return 0;
    unsigned char b = byte(i + k);
    if (b < lo || b > hi) return 0;
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    // Counts the bytes accepted so far: E2 82 41 fails at 41 with bad = 2, so one replacement
    // covers E2 82 and decoding resumes at 41.
    bad = k + 1;
  }
  return need + 1;
}

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    size_t bad = 1;
    char32_t cp = 0;
    size_t n = sequence_at(bytes, i, bad, cp);
    if (n > 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out.append(kReplacement);
      i += bad;
    }
  }
  return out;
}

bool is_blank(std::string_view utf8) {
  size_t i = 0;
  while (i < utf8.size()) {
    size_t bad = 1;
    char32_t cp = 0;
    size_t n = sequence_at(utf8, i, bad, cp);
    // An invalid byte counts as content, so such text is not blank; empty text is.
    if (n == 0 || !is_space(cp)) return false;
    i += n;
  }
  return true;
}

size_t utf16_length(std::string_view utf8) {
  size_t units = 0, i = 0;
  while (i < utf8.size()) {
    size_t bad = 1;
    char32_t cp = 0;
    size_t n = sequence_at(utf8, i, bad, cp);
    // Four-byte sequences lie above U+FFFF and need a surrogate pair.
    units += n == 4 ? 2 : 1;
    i += n > 0 ? n : bad;
  }
  return units;
}

}  // namespace sarivo
