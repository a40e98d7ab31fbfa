#pragma once

#include <string>
#include <string_view>

namespace sarivo {

// Decodes bytes as UTF-8, replacing each maximal invalid subsequence with
// U+FFFD (the WHATWG decoder's rule).
std::string utf8_lossy(std::string_view bytes);

// Whether the text is empty once Unicode white space is removed from both ends.
bool is_blank(std::string_view utf8);

// Number of UTF-16 code units the UTF-8 text takes (invalid bytes count one).
size_t utf16_length(std::string_view utf8);

}  // namespace sarivo
