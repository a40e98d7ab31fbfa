/*
 * Fills AppOptions from the arguments in one pass, then consults the environment for the
 * development address. The first bad value ends parsing with a Failure, leaving earlier settings
 * in place. Unrecognised arguments are passed over.
 */
#include <cstdlib>

#include "app/app.h"
#include "app/assets.h"

namespace sarivo {

Result<void> parse_app_options(const std::vector<std::string>& args, AppOptions& options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--automation") {
      options.automation = true;
    } else if (a == "--mock-camera") {
      options.mock_camera = true;
    } else if (a == "--update-endpoint" || a == "--update-pubkey") {
      if (i + 1 >= args.size()) return Failure{a + " needs a value"};
      (a == "--update-endpoint" ? options.update_endpoint : options.update_pubkey) = args[++i];
    } else if (a == "--dev-url" || a.rfind("--dev-url=", 0) == 0) {
      // A missing value becomes "", which the origin check below rejects; 10 is the length of
      // "--dev-url=".
      std::string url = a == "--dev-url" ? (i + 1 < args.size() ? args[++i] : "") : a.substr(10);
      if (dev_server_origin(url).empty()) return Failure{"--dev-url must be an http(s) address on this computer"};
      options.dev_url = url;
    }
  }
  // The variable is neither read nor checked when the command line gave an address.
  if (options.dev_url.empty()) {
    const char* env = std::getenv("SARIVO_DEV_URL");
    if (env != nullptr && *env != '\0') {
      if (dev_server_origin(env).empty()) return Failure{"SARIVO_DEV_URL must be an http(s) address on this computer"};
      options.dev_url = env;
    }
  }
  return {};
}

}  // namespace sarivo
