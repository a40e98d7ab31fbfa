/*
 * Judges page addresses by plain string tests, with no file or network access. Asset requests
 * become client paths and get a content type from their ending, while the origin functions tell
 * whether an address stays on a known origin or names this computer. A refused input gives
 * nullopt, false or an empty string, so callers must test the result.
 */
#include "app/assets.h"

#include <array>
#include <utility>

namespace sarivo {

std::optional<std::string> client_asset_path(std::string_view path) {
  if (path.empty() || path == "/") return std::string("/index.html");
  if (path.front() != '/' || path.find("..") != std::string_view::npos || path.find("//") != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(path);
}

std::string content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  // The match is case-sensitive and includes the dot, so "/a.mjs" does not match ".js" and
  // "/A.PNG" gets the fallback.
  for (const auto& [ext, type] : kTypes) {
    if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return std::string(type);
  }
  return "application/octet-stream";
}

bool same_origin(std::string_view uri, std::string_view origin) {
  // An empty origin is a prefix of everything, so it is refused first.
  if (origin.empty() || uri.substr(0, origin.size()) != origin) return false;
  if (uri.size() == origin.size()) return true;
  char next = uri[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

std::string dev_server_origin(std::string_view url) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (url.substr(0, scheme.size()) != scheme) continue;
    std::string_view rest = url.substr(scheme.size());
    // As a browser reads an http(s) address, "\\" also ends the host.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
    // The last colon starts the port, except in a bare "[::1]", where it belongs to the address.
    std::string_view hostname = authority.ends_with(']') ? authority : authority.substr(0, authority.rfind(':'));
    if (authority.find('@') != std::string_view::npos) return {};
    if (hostname == "localhost" || hostname == "127.0.0.1" || hostname == "[::1]") {
      return std::string(scheme) + std::string(authority);
    }
  }
  return {};
}

}  // namespace sarivo
