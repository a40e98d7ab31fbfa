#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sarivo {

inline constexpr const char* kAssetScheme = "sarivo-app";
inline constexpr const char* kAppOrigin = "sarivo-app://localhost";

// No other origin may be loaded or reached by the page; all traffic goes
// through the bridge.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; connect-src 'self'; img-src 'self' data:; "
    "media-src 'self' blob: mediastream:; style-src 'self' 'unsafe-inline'; font-src 'self' data:";

std::string content_type_for(std::string_view path);

// The page's asset at `path` of the app's own scheme as a path inside the
// built client ("/" is "/index.html"); nullopt for a path that could leave it.
std::optional<std::string> client_asset_path(std::string_view path);

// True when `uri` is on `origin` (scheme://host[:port]), i.e. origin followed
// by the end, "/", "?" or "#".
bool same_origin(std::string_view uri, std::string_view origin);

// Loopback http(s) origin of a development server, or empty when `url` is not one.
std::string dev_server_origin(std::string_view url);

}  // namespace sarivo
