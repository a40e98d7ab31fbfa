#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sarivo {

// Standard alphabet with "=" padding.
std::string base64_encode(std::string_view bytes);

// Strict standard base64: padding required, no whitespace or line breaks, no
// data-URL prefix, unused trailing bits zero. nullopt when not canonical.
std::optional<std::string> base64_decode_strict(std::string_view text);

}  // namespace sarivo
