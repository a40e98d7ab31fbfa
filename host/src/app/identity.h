#pragma once

namespace sarivo::identity {

inline constexpr const char* kIdentifier = "id.sarivo.pos.desktop";
inline constexpr const char* kProductName = "Sarivo POS";
inline constexpr const char* kDescription = "Sarivo POS Desktop";
// The version lives once, as data in the program file (identity.cpp), so
// that every reader agrees and a release tool can stamp a built program.
extern const char kVersion[];
inline constexpr const char* kUrlScheme = "sarivopos";

}  // namespace sarivo::identity
