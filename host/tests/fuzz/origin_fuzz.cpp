// libFuzzer target: the host's address rules: which page may call the
// bridge, navigate and use the camera, which development-server address is
// taken, and which asset path is served. Each against a plain reading of
// the address as a browser splits it.
// Input: byte 0 picks the page's origin (the app's own, or a development
// server's address from the text before the first newline); the rest is the address asked about.
#include <cstdint>
#include <string>

#include "app/app_core.h"
#include "app/assets.h"

namespace {

using namespace sarivo;

// scheme://authority as a browser reads it: the authority ends at the first
// "/", "?", "#" or (for http and https) "\"; empty when there is none.
std::string origin_of(std::string_view uri) {
  auto colon = uri.find("://");
  if (colon == std::string_view::npos) return {};
  std::string_view scheme = uri.substr(0, colon);
  std::string_view rest = uri.substr(colon + 3);
  bool special = scheme == "http" || scheme == "https";
  std::string_view authority = rest.substr(0, rest.find_first_of(special ? "/?#\\" : "/?#"));
  return std::string(scheme) + "://" + std::string(authority);
}

bool loopback_host(std::string_view authority) {
  if (authority.find('@') != std::string_view::npos) return false;
  std::string_view host = authority;
  if (!host.empty() && host.front() == '[') {
    host = host.substr(0, host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

bool has_control(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  AppOptions options;
  if (data[0] & 1) {
    auto newline = rest.find('\n');
    std::string_view dev = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    std::string dev_origin = dev_server_origin(dev);
    if (!dev_origin.empty()) {
      // A development server is on this computer, and its origin is the one
      // a browser reads from its address.
      std::string_view authority = std::string_view(dev_origin).substr(dev_origin.find("://") + 3);
      if (dev.substr(0, dev_origin.size()) != dev_origin || !loopback_host(authority)) __builtin_trap();
      if (!has_control(dev) && origin_of(dev) != dev_origin) __builtin_trap();
      options.dev_url = std::string(dev);
    }
  }
  // The web view hands page addresses over as C strings.
  std::string uri(rest.substr(0, rest.find('\0')));
  AppCore core(options, {}, [](std::function<void()> f) { f(); });
  const std::string& origin = core.origin();

  bool same = same_origin(uri, origin);
  // On the origin means: the page's origin as a browser reads it is ours.
  if (same && origin_of(uri) != origin) __builtin_trap();

  bool navigates = core.allows_navigation(uri);
  if (navigates && !same && uri != "about:blank" && uri != "about:srcdoc") __builtin_trap();
  if (core.allows_camera(uri.c_str(), true, false) != same) __builtin_trap();
  if (core.allows_camera(uri.c_str(), true, true) || core.allows_camera(uri.c_str(), false, false)) __builtin_trap();

  // A page elsewhere is refused before its message is even read.
  bool refused_as_stranger = false;
  core.on_message(uri.c_str(), std::string("{}"), [&](const CommandResult& r) {
    refused_as_stranger = !r && r.error() == "the host answers only the application's own page";
  });
  if (refused_as_stranger == same) __builtin_trap();

  // Served assets stay inside the built client.
  if (auto path = client_asset_path(uri)) {
    if (path->empty() || path->front() != '/' || path->find("..") != std::string::npos ||
        path->find("//") != std::string::npos) {
      __builtin_trap();
    }
  }
  return 0;
}
