#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/result.h"

namespace sarivo {

// What the start-up benchmark watches, kept apart from the app's options.
struct StartProbes {
  // Called once when the page's first load has finished.
  std::function<void()> on_page_loaded;
  // After the first load, on_ready is called once this script expression is
  // true in the page (watched as the page changes).
  std::string ready_probe;
  std::function<void()> on_ready;
};

struct AppOptions {
  // Enables WebDriver automation of the web view (and runs non-unique).
  bool automation = false;
  // WebKit's built-in fake camera instead of real devices (tests under automation only).
  bool mock_camera = false;
  // Another update manifest and signing key (tests under automation only;
  // a shipped build checks only what it was built with).
  std::string update_endpoint;
  std::string update_pubkey;
  // Loads the page from a local development server instead of the built client.
  std::string dev_url;
  // Set only by the start-up benchmark; the app's own flags never fill it.
  StartProbes probes;
};

// Parses the host's own flags; unknown arguments are left for links.
Result<void> parse_app_options(const std::vector<std::string>& args, AppOptions& options);

// Runs the application until the main window closes. Returns the exit status.
// Each platform's window host implements it (around an AppCore, app_core.h).
int run_app(int argc, char** argv, AppOptions options);

}  // namespace sarivo
