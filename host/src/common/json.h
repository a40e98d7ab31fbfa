#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace sarivo {

using Json = nlohmann::json;

// The one way the host writes JSON text (answers and events for the page, the
// runner's output, stored values): compact, and never throwing on text that
// came from outside as bytes that are not UTF-8 (a printer's name, a stored
// row): each invalid sequence becomes U+FFFD.
inline std::string json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace sarivo
