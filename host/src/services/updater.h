#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "common/result.h"
#include "services/semver.h"

namespace sarivo {

struct UpdaterConfig {
  std::string endpoint;    // full URL of latest.json
  std::string public_key;  // base64 of the minisign .pub file
  std::string current_version;
  std::string platform;                  // manifest key of this build, e.g. "linux-x86_64"
  std::filesystem::path install_target;  // the executable to replace
};

// Build settings of this binary (endpoint, key, version, platform, own path).
UpdaterConfig built_in_updater_config();

// What a release manifest offers this platform (signature not yet checked).
struct UpdateOffer {
  std::string version;
  SemVer semver;
  std::string url, signature;
  Json date;  // pub_date, or null
  std::string notes;
};

// Reads a release manifest from the network: its version, and the package
// address and signature of `platform` (from "platforms", else the top level).
Result<UpdateOffer> read_manifest(std::string_view body, const std::string& platform);

using ProgressSink = std::function<void(const Json& event)>;

// Checks the release manifest and installs a signed, newer package by
// replacing the executable atomically. Remembers the update the last check
// found, for the install that follows.
class Updater {
 public:
  explicit Updater(UpdaterConfig config) : config_(std::move(config)) {}

  // null, or {version, currentVersion, date, notes}.
  CommandResult check(long timeout_ms, const Json& headers);
  CommandResult download_and_install(const ProgressSink& progress);
  bool has_pending();

 private:
  struct Pending {
    std::string version, url, signature;
  };
  UpdaterConfig config_;
  std::mutex mutex_;
  std::optional<Pending> pending_;
};

}  // namespace sarivo
