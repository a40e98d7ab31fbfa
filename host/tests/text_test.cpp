/*
 * Checks the text helpers on exact bytes: strict base64, repair of invalid UTF-8, blankness and
 * length in UTF-16 units. Inputs are written as escapes where the byte sequence itself is the
 * point.
 */
#include "services/text.h"

#include <gtest/gtest.h>

#include "services/base64.h"

namespace sarivo {
namespace {

TEST(Base64, RoundTripsAndDecodesOnlyCanonicalText) {
  // The last sample starts with a zero byte, so its length is given explicitly.
  for (std::string bytes :
       {std::string(), std::string("f"), std::string("fo"), std::string("foo"), std::string("\x00\xff\x10\x80", 4)}) {
    EXPECT_EQ(base64_decode_strict(base64_encode(bytes)), bytes);
  }
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  // "Zm9=" has valid characters and padding, but its last digit, 61, leaves a bit set that the
  // two-byte result would drop; "Zm8=" ends in 60, whose two spare bits are zero.
  for (const char* bad :
       {"Zm8", "Zm9", "Zm8=\n", " Zm8=", "Zm-=", "Zm==", "Z===", "Zm9=", "data:x;base64,Zm8=", "Zm8=Zm8="}) {
    EXPECT_FALSE(base64_decode_strict(bad).has_value()) << bad;
  }
}

TEST(Text, LossyUtf8ReplacesEachMaximalInvalidSubsequence) {
  const std::string r = "\xEF\xBF\xBD";
  EXPECT_EQ(utf8_lossy("abc é €"), "abc é €");
  EXPECT_EQ(utf8_lossy("caf\xE9"), "caf" + r);
  EXPECT_EQ(utf8_lossy("\xF0\x9F\x98"), r);          // truncated 4-byte sequence: one replacement
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), r + r + r);  // surrogate: each byte
  EXPECT_EQ(utf8_lossy("\xC0\xAF"), r + r);          // overlong
  // The two leading bytes form one cut-off sequence and become one replacement; the `x` that
  // interrupts them is kept.
  EXPECT_EQ(utf8_lossy("\xE2\x82x"), r + "x");
}

TEST(Text, BlankAndUtf16Length) {
  EXPECT_TRUE(is_blank(""));
  // The escapes are U+00A0 and U+3000, so blank covers Unicode spaces as well as ASCII ones.
  EXPECT_TRUE(is_blank(" \t\r\n\xC2\xA0\xE3\x80\x80"));
  EXPECT_FALSE(is_blank(" a "));
  EXPECT_EQ(utf16_length("abc"), 3u);
  EXPECT_EQ(utf16_length("é€"), 2u);
  EXPECT_EQ(utf16_length("\xF0\x9F\x98\x80"), 2u);  // outside the BMP: a surrogate pair
}

}  // namespace
}  // namespace sarivo
