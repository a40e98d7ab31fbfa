/*
 * Finds a newer release through a manifest fetched over HTTPS, then downloads, verifies and
 * installs its package. A check stores the version, address and signature of a newer release as
 * the pending update, and the install step works from that record alone, so a check has to succeed
 * first. The mutex guards the pending record and is not held during network transfers.
 */
#include "services/updater.h"

#include "app/identity.h"
#include "platform/platform.h"
#include "services/http_client.h"
#include "services/minisign.h"
#include "services/semver.h"

namespace sarivo {

namespace {

// A package larger than this is not one of ours.
constexpr std::size_t kMaxPackage = 512u << 20;
// Passed as the download's stall timeout; no total timeout is set there, so a slow but steady
// transfer is not given an overall limit by this code.
constexpr std::chrono::seconds kStall{30};

// A missing key and a value of another type both give nullopt, so callers handle them alike.
std::optional<std::string> string_field(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

Result<UpdateOffer> read_manifest(std::string_view body, const std::string& platform) {
  // With exceptions turned off, a syntax error comes back as a discarded value, which the next
  // line turns into a Failure.
  Json manifest = Json::parse(body, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) return Failure{"the update manifest is not JSON"};
  auto version = string_field(manifest, "version");
  if (!version) return Failure{"the update manifest has no version"};
  auto offered = SemVer::parse(*version);
  if (!offered) return Failure{"the update manifest has an invalid version: " + *version};
  // The top level serves as the entry when there is no "platforms" key. Once that key exists there
  // is no fallback: a platform it does not list is a failure, even if the top level has a url.
  Json entry = manifest;
  if (auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
    if (!platforms->is_object() || !platforms->contains(platform)) {
      return Failure{"the update manifest has no package for " + platform};
    }
    entry = (*platforms)[platform];
    if (!entry.is_object()) return Failure{"the update manifest entry is not an object"};
  }
  auto url = string_field(entry, "url");
  auto signature = string_field(entry, "signature");
  if (!url || !signature) return Failure{"the update manifest has no url or signature"};
  // Date and notes are optional: a missing or non-string pub_date stays null, and missing notes
  // become an empty string.
  Json date = nullptr;
  if (auto d = string_field(manifest, "pub_date")) date = *d;
  return UpdateOffer{*version, *offered, *url, *signature, date, string_field(manifest, "notes").value_or("")};
}

UpdaterConfig built_in_updater_config() {
  return {SARIVO_UPDATE_ENDPOINT, SARIVO_UPDATE_PUBKEY, identity::kVersion, SARIVO_UPDATE_PLATFORM,
          platform::executable_path()};
}

bool Updater::has_pending() {
  std::lock_guard lock(mutex_);
  return pending_.has_value();
}

// Fetches the manifest and compares its version with the running one. A failure on the way returns
// before the pending record is touched, so an update found by an earlier check stays available.
CommandResult Updater::check(long timeout_ms, const Json& headers) {
  HttpRequest request;
  request.url = config_.endpoint;
  if (request.url.rfind("https://", 0) != 0) return CommandResult::failure("the update endpoint must use HTTPS");
  for (const auto& [name, value] : headers.items()) {
    if (!value.is_string()) return CommandResult::failure("update request header " + name + " must be a string");
    request.headers.emplace_back(name, value.get<std::string>());
  }
  // Zero or a negative value leaves the request's own default total timeout in place.
  if (timeout_ms > 0) request.total_timeout = std::chrono::milliseconds(timeout_ms);
  request.connect_timeout = std::chrono::seconds(10);
  // Caps the manifest at 1 MiB.
  request.max_body = 1 << 20;
  HttpOutcome response = http_exchange(request);
  if (response.failure && response.failure->kind == FailureKind::TooLarge) {
    return CommandResult::failure("the update manifest is too large", FailureKind::TooLarge);
  }
  if (response.failure) {
    return CommandResult::failure("update check failed: " + response.failure->text, response.failure->kind);
  }
  if (response.status < 200 || response.status > 299) {
    return CommandResult::failure("the update server answered HTTP " + std::to_string(response.status),
                                  FailureKind::Status);
  }

  auto offer = read_manifest(response.body, config_.platform);
  if (!offer) return offer.failure();
  auto current = SemVer::parse(config_.current_version);
  std::lock_guard lock(mutex_);
  // Equal versions count as no update, and so does a running version that cannot be parsed, since
  // nothing can then be shown to be newer. With 1.2.0 running, an offer of 1.2.0-beta compares as
  // -1 and clears the pending record.
  if (!current || compare(offer.value().semver, *current) <= 0) {
    pending_.reset();  // no downgrade, and the running version is no update
    return CommandResult::success(nullptr);
  }
  const UpdateOffer& o = offer.value();
  pending_ = Pending{o.version, o.url, o.signature};
  return CommandResult::success(
      {{"version", o.version}, {"currentVersion", config_.current_version}, {"date", o.date}, {"notes", o.notes}});
}

// Each early return leaves the pending record in place, so a failed download, verification or
// install can be tried again without another check.
CommandResult Updater::download_and_install(const ProgressSink& progress) {
  std::optional<Pending> pending;
  {
    std::lock_guard lock(mutex_);
    // Works on a copy, so the lock is released before the long download and has_pending does not
    // wait for it.
    pending = pending_;
  }
  if (!pending) return CommandResult::failure("no update is pending: check for an update first");
  HttpRequest request;
  request.url = pending->url;
  if (request.url.rfind("https://", 0) != 0) return CommandResult::failure("the update package URL must use HTTPS");
  request.connect_timeout = std::chrono::seconds(10);
  request.stall_timeout = kStall;
  request.max_body = kMaxPackage;
  request.on_start = [&](std::optional<std::uint64_t> length) {
    // The length is null when it is not known in advance, so a listener cannot count on computing
    // a percentage.
    progress({{"event", "Started"}, {"contentLength", length ? Json(*length) : Json(nullptr)}});
  };
  request.on_chunk = [&](std::size_t n) { progress({{"event", "Progress"}, {"chunkLength", n}}); };
  HttpOutcome response = http_exchange(request);
  if (response.failure && response.failure->kind == FailureKind::TooLarge) {
    return CommandResult::failure("the update package is larger than 512 MiB", FailureKind::TooLarge);
  }
  if (response.failure) {
    return CommandResult::failure("update download failed: " + response.failure->text, response.failure->kind);
  }
  if (response.status < 200 || response.status > 299) {
    return CommandResult::failure("the update server answered HTTP " + std::to_string(response.status),
                                  FailureKind::Status);
  }
  // Marks the end of the download only: verification and installation follow and can still fail,
  // so the returned result is what tells whether the update was installed.
  progress({{"event", "Finished"}});

  // Must stay ahead of the install, as it is what ties the downloaded bytes to the configured
  // public key. The pending version is passed along with the signature from the manifest.
  if (auto trusted = minisign_verify(response.body, pending->signature, config_.public_key, pending->version);
      !trusted) {
    return CommandResult::failure("update refused: " + trusted.error());
  }
  if (auto replaced = platform::install_update(config_.install_target, response.body); !replaced) {
    return CommandResult::failure("update install failed: " + replaced.error());
  }
  std::lock_guard lock(mutex_);
  pending_.reset();
  return CommandResult::success();
}

}  // namespace sarivo
