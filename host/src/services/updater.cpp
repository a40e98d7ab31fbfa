#include "services/updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/identity.h"
#include "platform/platform.h"
#include "services/http_client.h"
#include "services/minisign.h"
#include "services/semver.h"

namespace sarivo {

namespace {

// A package larger than this is not one of ours.
constexpr std::size_t kMaxPackage = 512u << 20;
constexpr std::chrono::seconds kStall{30};

std::optional<std::string> string_field(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string system_text() { return std::strerror(errno); }

}  // namespace

UpdaterConfig built_in_updater_config() {
  return {SARIVO_UPDATE_ENDPOINT, SARIVO_UPDATE_PUBKEY, identity::kVersion, SARIVO_UPDATE_PLATFORM,
          platform::executable_path()};
}

bool Updater::has_pending() {
  std::lock_guard lock(mutex_);
  return pending_.has_value();
}

CommandResult Updater::check(long timeout_ms, const Json& headers) {
  HttpRequest request;
  request.url = config_.endpoint;
  if (request.url.rfind("https://", 0) != 0) return CommandResult::failure("the update endpoint must use HTTPS");
  for (const auto& [name, value] : headers.items()) {
    if (!value.is_string()) return CommandResult::failure("update request header " + name + " must be a string");
    request.headers.emplace_back(name, value.get<std::string>());
  }
  if (timeout_ms > 0) request.total_timeout = std::chrono::milliseconds(timeout_ms);
  request.connect_timeout = std::chrono::seconds(10);
  request.max_body = 1 << 20;
  HttpResponse response = http_exchange(request);
  if (!response.error.empty()) return CommandResult::failure("update check failed: " + response.error);
  if (response.too_large) return CommandResult::failure("the update manifest is too large");
  if (response.status < 200 || response.status > 299) {
    return CommandResult::failure("the update server answered HTTP " + std::to_string(response.status));
  }

  Json manifest = Json::parse(response.body, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object())
    return CommandResult::failure("the update manifest is not JSON");
  auto version = string_field(manifest, "version");
  if (!version) return CommandResult::failure("the update manifest has no version");
  auto offered = SemVer::parse(*version);
  if (!offered) return CommandResult::failure("the update manifest has an invalid version: " + *version);
  Json entry = manifest;
  if (auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
    if (!platforms->is_object() || !platforms->contains(config_.platform)) {
      return CommandResult::failure("the update manifest has no package for " + config_.platform);
    }
    entry = (*platforms)[config_.platform];
    if (!entry.is_object()) return CommandResult::failure("the update manifest entry is not an object");
  }
  auto url = string_field(entry, "url");
  auto signature = string_field(entry, "signature");
  if (!url || !signature) return CommandResult::failure("the update manifest has no url or signature");

  auto current = SemVer::parse(config_.current_version);
  std::lock_guard lock(mutex_);
  if (!current || compare(*offered, *current) <= 0) {
    pending_.reset();  // no downgrade, and the running version is no update
    return CommandResult::success(nullptr);
  }
  pending_ = Pending{*version, *url, *signature};
  Json date = nullptr;
  if (auto d = string_field(manifest, "pub_date")) date = *d;
  return CommandResult::success({{"version", *version},
                                 {"currentVersion", config_.current_version},
                                 {"date", date},
                                 {"notes", string_field(manifest, "notes").value_or("")}});
}

CommandResult Updater::download_and_install(const ProgressSink& progress) {
  std::optional<Pending> pending;
  {
    std::lock_guard lock(mutex_);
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
    progress({{"event", "Started"}, {"contentLength", length ? Json(*length) : Json(nullptr)}});
  };
  request.on_chunk = [&](std::size_t n) { progress({{"event", "Progress"}, {"chunkLength", n}}); };
  HttpResponse response = http_exchange(request);
  if (response.too_large) return CommandResult::failure("the update package is larger than 512 MiB");
  if (!response.error.empty()) return CommandResult::failure("update download failed: " + response.error);
  if (response.status < 200 || response.status > 299) {
    return CommandResult::failure("the update server answered HTTP " + std::to_string(response.status));
  }
  progress({{"event", "Finished"}});

  if (std::string refused = minisign_verify(response.body, pending->signature, config_.public_key, pending->version);
      !refused.empty()) {
    return CommandResult::failure("update refused: " + refused);
  }
  if (std::string failed = replace_file_atomically(config_.install_target, response.body); !failed.empty()) {
    return CommandResult::failure("update install failed: " + failed);
  }
  std::lock_guard lock(mutex_);
  pending_.reset();
  return CommandResult::success();
}

std::string replace_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  struct stat info {};
  if (stat(target.c_str(), &info) != 0) return target.string() + ": " + system_text();
  std::string name = ".";
  name += target.filename().string();
  name += ".update-XXXXXX";
  std::string temp = (target.parent_path() / name).string();
  int fd = mkstemp(temp.data());
  if (fd < 0) return "cannot write beside " + target.string() + ": " + system_text();
  auto fail = [&](const std::string& what) {
    std::string text = what + ": " + system_text();
    close(fd);
    unlink(temp.c_str());
    return text;
  };
  for (std::string_view rest = bytes; !rest.empty();) {
    ssize_t n = write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write the new program");
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (fchmod(fd, info.st_mode & 07777) != 0) return fail("cannot set the new program's mode");
  if (fsync(fd) != 0) return fail("cannot flush the new program");
  if (close(fd) != 0) {
    unlink(temp.c_str());
    return "cannot close the new program: " + system_text();
  }
  if (rename(temp.c_str(), target.c_str()) != 0) {
    std::string text = "cannot replace " + target.string() + ": " + system_text();
    unlink(temp.c_str());
    return text;
  }
  // The rename itself must reach the disk too.
  int dir = open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return {};
}

}  // namespace sarivo
