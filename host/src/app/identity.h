#pragma once

namespace sarivo::identity {

inline constexpr const char* kIdentifier = "id.sarivo.pos.desktop";
inline constexpr const char* kProductName = "Sarivo POS";
inline constexpr const char* kDescription = "Sarivo POS Desktop";
inline constexpr const char* kVersion = SARIVO_VERSION;
inline constexpr const char* kUrlScheme = "sarivopos";

}  // namespace sarivo::identity
