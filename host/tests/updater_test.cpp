// Signed self-update against a local HTTPS update server, with packages
// signed by the real minisign tool.
#include "services/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "https_peer.h"
#include "services/base64.h"
#include "services/semver.h"

namespace sarivo {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// An ASSERT returns only from this function, so after a failed command the caller still runs on,
// with the test marked as failed.
void sh(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("sarivo-update-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // `-W` creates the key without a password, so that later signing never stops to ask for one.
    sh("minisign -G -W -p " + (dir_ / "ours.pub").string() + " -s " + (dir_ / "ours.key").string() + " >/dev/null");
    sh("minisign -G -W -p " + (dir_ / "other.pub").string() + " -s " + (dir_ / "other.key").string() + " >/dev/null");
    ca_ = tlsgen::make_ca("Update CA");
    testing::HttpsPeer::write(dir_ / "ca.pem", ca_.cert_pem);
    // The server's certificate is issued by this throwaway CA, so its root has to be announced
    // before the first HTTPS request.
    setenv("SARIVO_EXTRA_CA_CERTS", (dir_ / "ca.pem").c_str(), 1);
    server_ = std::make_unique<testing::HttpsPeer>(ca_);
    server_->server().Get("/desktop-updates/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      // Handlers run on the server's threads while `publish()` writes from the test's thread,
      // hence the lock around both strings.
      std::lock_guard lock(mutex_);
      res.set_content(manifest_, "application/json");
    });
    server_->server().Get("/packages/sarivo-pos", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      res.set_content(package_, "application/octet-stream");
    });
    server_->start();
    target_ = dir_ / "sarivo-pos";
    std::ofstream(target_) << "old program";
    // An unusual mode on purpose: a default such as 0755 could not show that the install kept the
    // old file's permissions.
    chmod(target_.c_str(), 0751);
  }
  void TearDown() override {
    // After a failure the folder stays, with its keys, package and signature, for inspection.
    if (!HasFailure()) fs::remove_all(dir_);
  }

  // Signs `package` with a key and trusted comment; returns the base64 of the .minisig file.
  std::string sign(const std::string& package, const std::string& key, const std::string& trusted,
                   bool legacy = false) {
    fs::path file = dir_ / "package.bin";
    // The temporary stream is closed at the end of this statement, so minisign reads a complete
    // file.
    std::ofstream(file, std::ios::binary) << package;
    // `-l` asks for the legacy signature format. The trusted comment sits in single quotes in the
    // shell line, so it must not contain one. Every call reuses the same two file names; the
    // returned text is the only copy that lasts.
    sh("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + (dir_ / (key + ".key")).string() + " -m " +
       file.string() + " -x " + (dir_ / "package.minisig").string() + " -t '" + trusted + "' >/dev/null");
    return base64_encode(read_file(dir_ / "package.minisig"));
  }

  void publish(const std::string& version, const std::string& package, const std::string& signature,
               bool per_platform = true) {
    // Builds either manifest shape: the package listed by platform, or its url and signature at
    // the top level. The Windows entry is filler that must not be chosen for linux-x86_64.
    Json entry = {{"url", server_->url("/packages/sarivo-pos")}, {"signature", signature}};
    Json manifest = {{"version", version}, {"notes", "Perbaikan struk"}, {"pub_date", "2026-12-01T00:00:00Z"}};
    if (per_platform) {
      manifest["platforms"] = {{"linux-x86_64", entry}, {"windows-x86_64", {{"url", "x"}, {"signature", "y"}}}};
    } else {
      manifest.update(entry);
    }
    // Taken only for the swap, after the JSON is complete.
    std::lock_guard lock(mutex_);
    manifest_ = manifest.dump();
    package_ = package;
  }

  // Each call makes a fresh updater that believes it runs 0.1.20, so an offer from an earlier
  // check cannot carry over.
  Updater updater() {
    return Updater(UpdaterConfig{server_->url("/desktop-updates/latest.json"),
                                 base64_encode(read_file(dir_ / "ours.pub")), "0.1.20", "linux-x86_64", target_});
  }

  // Fields are separated by tabs; the refusal cases below depend on the version field matching in
  // full.
  std::string signed_version(const std::string& v) { return "timestamp:1765000000\tfile:sarivo-pos\tversion:" + v; }

  fs::path dir_, target_;
  tlsgen::KeyAndCert ca_;
  std::unique_ptr<testing::HttpsPeer> server_;
  std::mutex mutex_;
  std::string manifest_, package_;
};

TEST(SemVer, OrdersBySemanticVersionPrecedence) {
  // Numbers compare as numbers (0.1.9 before 0.1.20, beta.2 before beta.11), a numeric identifier
  // sorts before a word, a pre-release before its release, and a leading `v` is accepted.
  const char* ascending[] = {
      "0.1.2",        "0.1.9",         "0.1.20",     "0.2.0-alpha", "0.2.0-alpha.1", "0.2.0-alpha.beta",
      "0.2.0-beta.2", "0.2.0-beta.11", "0.2.0-rc.1", "0.2.0",       "v1.0.0",        "10.0.0"};
  // Comparing neighbours in both directions also catches a comparison that is not antisymmetric.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto a = SemVer::parse(ascending[i]), b = SemVer::parse(ascending[i + 1]);
    ASSERT_TRUE(a && b) << ascending[i];
    EXPECT_LT(compare(*a, *b), 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(compare(*b, *a), 0);
  }
  // Build metadata takes no part in precedence, so these two are equal.
  EXPECT_EQ(compare(*SemVer::parse("1.2.3+build.5"), *SemVer::parse("1.2.3")), 0);
  for (const char* bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-a..b"}) {
    EXPECT_FALSE(SemVer::parse(bad)) << bad;
  }
}

TEST_F(UpdaterTest, OffersOnlyANewerVersion) {
  const std::string package = "new program";
  // The same version, two older ones, and a pre-release that ranks below its own release. All are
  // correctly signed, so the version alone decides.
  for (const char* version : {"0.1.20", "0.1.19", "0.1.20-rc.1", "0.0.99"}) {
    publish(version, package, sign(package, "ours", signed_version(version)));
    auto u = updater();
    auto r = u.check(20000, Json::object());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r.value().is_null()) << version;
    // With no offer from the check there is nothing to install, so the call has to fail.
    EXPECT_FALSE(u.download_and_install([](const Json&) {}).ok());
  }
  publish("0.2.0", package, sign(package, "ours", signed_version("0.2.0")));
  auto u = updater();
  EXPECT_EQ(u.check(20000, Json::object()).value(), (Json{{"version", "0.2.0"},
                                                          {"currentVersion", "0.1.20"},
                                                          {"date", "2026-12-01T00:00:00Z"},
                                                          {"notes", "Perbaikan struk"}}));
}

TEST_F(UpdaterTest, InstallsASignedPackageAtomicallyWithProgress) {
  std::string package(300000, '\0');
  // 31 is odd, so the low byte runs through all 256 values, including zero and line endings; any
  // text conversion on the way would show.
  for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>(i * 31);
  for (bool legacy : {false, true}) {
    // The two rounds cover both signature formats and both manifest shapes: the current format by
    // platform, the legacy one at the top level.
    publish("0.2.0", package, sign(package, "ours", signed_version("0.2.0"), legacy), /*per_platform=*/!legacy);
    auto u = updater();
    ASSERT_FALSE(u.check(20000, Json::object()).value().is_null());
    std::vector<Json> events;
    auto r = u.download_and_install([&](const Json& e) { events.push_back(e); });
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(read_file(target_), package);
    struct stat info {};
    stat(target_.c_str(), &info);
    // 07777 keeps the permission bits and drops the file type.
    EXPECT_EQ(info.st_mode & 07777, 0751u);
    // Started, at least one chunk, and Finished.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), (Json{{"event", "Started"}, {"contentLength", package.size()}}));
    EXPECT_EQ(events.back(), (Json{{"event", "Finished"}}));
    std::size_t sum = 0;
    // Skips the first and last events, which carry no chunk; the chunks between them must add up
    // to 300000.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) sum += events[i]["chunkLength"].get<std::size_t>();
    EXPECT_EQ(sum, package.size());
    // Puts the old content back, so the next round cannot pass on this round's result.
    std::ofstream(target_) << "old program";
  }
  // No temporary file is left beside the target.
  for (auto& e : fs::directory_iterator(dir_)) {
    EXPECT_EQ(e.path().filename().string().find(".update-"), std::string::npos) << e.path();
  }
}

TEST_F(UpdaterTest, RefusesBadSignaturesAndLeavesTheProgramUntouched) {
  const std::string package = "new program";
  // `signature` is what the manifest says, `served` is what the server delivers, and `refusal` is
  // a fragment the error must contain.
  struct Case {
    const char* name;
    std::string signature;
    std::string served;
    const char* refusal;
  };
  std::string good = sign(package, "ours", signed_version("0.2.0"));
  // The decoded signature file, which the cases below alter and encode again.
  std::string lines = base64_decode_strict(good).value();
  std::vector<Case> cases = {
      {"another key", sign(package, "other", signed_version("0.2.0")), package, "another key"},
      {"no version", sign(package, "ours", "timestamp:1765000000\tfile:sarivo-pos"), package, "does not name"},
      {"other version", sign(package, "ours", signed_version("0.2.1")), package, "does not name"},
      {"version as a prefix", sign(package, "ours", signed_version("0.2.0.1")), package, "does not name"},
      {"tampered package", good, package + "!", "does not match"},
      {"extra line", base64_encode(lines + "extra\n"), package, "not a minisign signature"},
      {"bad base64", good.substr(1), package, "not valid base64"},
  };
  // A trusted comment edited after signing.
  std::string edited = lines;
  // "version:0.2.0" is 13 characters, and so is its replacement; the rest of the file stays as
  // signed.
  edited.replace(edited.find("version:0.2.0"), 13, "version:0.3.0");
  cases.push_back({"edited trusted comment", base64_encode(edited), package, "not signed"});

  for (const auto& c : cases) {
    publish("0.2.0", c.served, c.signature);
    auto u = updater();
    // The check still offers the update in each case; the refusal comes from the install step.
    ASSERT_FALSE(u.check(20000, Json::object()).value().is_null()) << c.name;
    auto r = u.download_and_install([](const Json&) {});
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_NE(r.error().find(c.refusal), std::string::npos) << c.name << ": " << r.error();
    EXPECT_EQ(read_file(target_), "old program") << c.name;
  }
}

TEST_F(UpdaterTest, BadManifestsFailClearly) {
  // "[1]" is well-formed JSON but not an object, and it gets the same message as text that does
  // not parse.
  const std::pair<std::string, const char*> cases[] = {
      {"not json", "not JSON"},
      {"[1]", "not JSON"},
      {R"({"notes":"x"})", "no version"},
      {R"({"version":"abc","url":"https://x","signature":"s"})", "invalid version"},
      {R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
       "no package for linux-x86_64"},
      {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"u"}}})", "no url or signature"},
  };
  for (const auto& [manifest, message] : cases) {
    {
      std::lock_guard lock(mutex_);
      manifest_ = manifest;
    }
    auto u = updater();
    auto r = u.check(20000, Json::object());
    ASSERT_FALSE(r.ok()) << manifest;
    EXPECT_NE(r.error().find(message), std::string::npos) << r.error();
  }
}

TEST_F(UpdaterTest, HeadlessRunnerInstallsWithOverridesAndPrintsEvents) {
  const std::string package = "#!/bin/sh\necho new\n";
  publish("0.3.0", package, sign(package, "ours", signed_version("0.3.0")));
  // Runs the command-line program as a separate process. It inherits the extra CA variable from
  // SetUp, and its events arrive on standard error, which is sent to a file.
  std::string command = std::string(SARIVO_CMD_BIN) + " --update-endpoint " +
                        server_->url("/desktop-updates/latest.json") + " --update-pubkey " +
                        base64_encode(read_file(dir_ / "ours.pub")) + " --install-target " + target_.string() +
                        " updater_download_and_install 2>" + (dir_ / "events.txt").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(read_file(target_), package);
  std::string events = read_file(dir_ / "events.txt");
  // `rfind` with position 0 tests for a prefix, so Started must be the very first output. The
  // length is 19: 10 bytes for the first script line and 9 for the second.
  EXPECT_EQ(events.rfind(
                "event {\"event\":\"updater-progress\",\"payload\":{\"contentLength\":19,\"event\":\"Started\"}}", 0),
            0u)
      << events;
  EXPECT_NE(events.find("\"Finished\""), std::string::npos);
}

}  // namespace
}  // namespace sarivo
