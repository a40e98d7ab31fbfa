// The Win32 platform layer through the host's commands, under Wine or Windows:
// data folder, Credential Manager, spooler (raw job to a CUPS queue that
// run_wine_tests.sh started), emulator route over Winsock, root store, URL
// scheme, single instance and the signed update handed to msiexec.
#include <gtest/gtest.h>
#include <windows.h>
// wincred.h needs windows.h first.
#include <wincred.h>

#include <fstream>
#include <future>

#include "bridge/dispatch.h"
#include "commands/commands.h"
#include "https_peer.h"
#include "platform/platform.h"
#include "platform/spooler.h"
#include "platform/tcp.h"
#include "platform/trust.h"
#include "platform/windows/single_instance.h"
#include "services/base64.h"
#include "services/sql_service.h"
#include "services/updater.h"
#include "tcp_listener.h"

#include <openssl/x509_vfy.h>

namespace sarivo {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// An unset variable reads as empty, so callers need only one check.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a command the way the host does: the table checks the name and arguments, then the prepared
// command is executed. A rejection by the table becomes a failure starting with "refused: ", which
// sets it apart from an error of the command itself.
class Commands {
 public:
  CommandResult run(const std::string& command, const Json& args) {
    auto prepared = table_.prepare(command, args, true);
    if (!prepared.ok()) return CommandResult::failure("refused: " + prepared.error());
    return run_command(prepared.value(), ctx_);
  }

 private:
  CommandTable table_ = build_command_table();
  // Must stay above `ctx_`, which is constructed from it; members are built in the order of
  // declaration.
  SqlService sql_{platform::config_dir(), true};
  HostContext ctx_{sql_};
};

TEST(DataFolder, IsUnderRoamingAppDataAndHoldsTheDatabase) {
  wchar_t appdata[MAX_PATH];
  // The expected path comes straight from the wide Windows call, independently of the code being
  // tested.
  ASSERT_GT(GetEnvironmentVariableW(L"APPDATA", appdata, MAX_PATH), 0u);
  EXPECT_EQ(platform::config_dir(), fs::path(appdata) / "id.sarivo.pos.desktop");
  Commands c;
  ASSERT_TRUE(c.run("sql_load", {{"db", "sqlite:folder-test.db"}}).ok());
  auto made = c.run("sql_execute", {{"db", "sqlite:folder-test.db"}, {"query", "CREATE TABLE IF NOT EXISTS t(x)"},
                                    {"values", Json::array()}});
  ASSERT_TRUE(made.ok()) << made.error();
  // Closed before the removal below, because Windows does not delete a file that SQLite still
  // holds open.
  ASSERT_TRUE(c.run("sql_close", {{"db", "sqlite:folder-test.db"}}).ok());
  EXPECT_TRUE(fs::exists(platform::config_dir() / "folder-test.db"));
  fs::remove(platform::config_dir() / "folder-test.db");
}

TEST(CredentialManager, StoresReadsAndDeletesUnderTheAccountsTargetNames) {
  Commands c;
  for (const char* account : {"session", "password"}) {
    // Expects an empty store, so tests that save a credential delete it before they end. A missing
    // entry is a success with null, not an error.
    auto fresh = c.run("secure_get", {{"account", account}});
    ASSERT_TRUE(fresh.ok()) << fresh.error();
    EXPECT_TRUE(fresh.value().is_null());
    // The characters outside ASCII would be damaged by a conversion through the ANSI code page.
    const std::string value = std::string("{\"host\":\"https://toko.example\"} Ω ✓ ") + account;
    auto set = c.run("secure_set", {{"account", account}, {"value", value}});
    ASSERT_TRUE(set.ok()) << set.error();
    EXPECT_EQ(c.run("secure_get", {{"account", account}}).value(), value);

    // The credential itself, as other Windows tools see it.
    CREDENTIALW* raw = nullptr;
    // Widening byte by byte is correct for ASCII names such as these. For "session" the target is
    // session.id.sarivo.pos.desktop.
    std::wstring target = std::wstring(account, account + std::strlen(account)) + L".id.sarivo.pos.desktop";
    ASSERT_TRUE(CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &raw)) << GetLastError();
    EXPECT_EQ(std::wstring(raw->UserName), std::wstring(account, account + std::strlen(account)));
    EXPECT_EQ(raw->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
    // The size is counted in bytes, and UTF-16 units take two each, so an odd size would mean
    // another encoding.
    EXPECT_EQ(raw->CredentialBlobSize % 2, 0u);  // UTF-16
    // `CredReadW` allocates the record, and the caller has to release it.
    CredFree(raw);

    ASSERT_TRUE(c.run("secure_delete", {{"account", account}}).ok());
    EXPECT_TRUE(c.run("secure_get", {{"account", account}}).value().is_null());
    EXPECT_TRUE(c.run("secure_delete", {{"account", account}}).ok()) << "deleting nothing is no failure";
  }
}

TEST(CredentialManager, RefusesWhatThePageMayNotStore) {
  Commands c;
  // Accounts match exactly, so a capital letter or a trailing space is refused. An empty value is
  // reported before the account is looked at, as the two "other" writes show. For the last case,
  // 1281 units make 2562 bytes, above the 2560 that Windows allows for a credential.
  struct Case {
    std::string command, account, value, error;
  } cases[] = {
      {"secure_get", "Session", "", "Akun credential tidak diizinkan."},
      {"secure_get", "session ", "", "Akun credential tidak diizinkan."},
      {"secure_delete", "other", "", "Akun credential tidak diizinkan."},
      {"secure_set", "other", "", "Credential kosong tidak boleh disimpan."},
      {"secure_set", "other", "x", "Akun credential tidak diizinkan."},
      {"secure_set", "password", std::string(1281, 'a'), "Credential store tidak dapat ditulis: "},
  };
  for (const auto& k : cases) {
    Json args = {{"account", k.account}};
    // Only the write takes a value; the other commands are sent the account alone.
    if (k.command == "secure_set") args["value"] = k.value;
    auto r = c.run(k.command, args);
    ASSERT_FALSE(r.ok()) << k.command << " " << k.account;
    // Compared as a prefix, since the write error ends in a reason that is not fixed here.
    EXPECT_EQ(r.error().rfind(k.error, 0), 0u) << r.error();
  }
  // 1,280 UTF-16 code units fit; a character outside the BMP counts two.
  std::string longest = std::string(1278, 'a') + "\xF0\x9F\x98\x80";
  // 1278 + 2 units fill the limit exactly: 1280 units, or 2560 bytes.
  ASSERT_TRUE(c.run("secure_set", {{"account", "password"}, {"value", longest}}).ok());
  EXPECT_EQ(c.run("secure_get", {{"account", "password"}}).value(), longest);
  ASSERT_TRUE(c.run("secure_delete", {{"account", "password"}}).ok());
}

TEST(CredentialManager, PersistsAcrossProcesses) {
  // Written here, read by the runner: another process of the same user.
  Commands c;
  ASSERT_TRUE(c.run("secure_set", {{"account", "session"}, {"value", "kept"}}).ok());
  std::string runner = env("SARIVO_TEST_RUNNER");
  ASSERT_FALSE(runner.empty());
  std::string out;
  {
    // cmd /c drops the outer quotes of a line that starts with one.
    FILE* p = _popen(("\"\"" + runner + "\" secure_get \"{\\\"account\\\":\\\"session\\\"}\"\"").c_str(), "rb");
    ASSERT_NE(p, nullptr);
    char buffer[256];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    // `_pclose` waits for the runner and returns its exit status.
    EXPECT_EQ(_pclose(p), 0);
  }
  // The runner prints the result as JSON, hence the quotes, followed by a newline.
  EXPECT_EQ(out, "\"kept\"\n");
  // Leaves the store empty again for the test that expects no saved session.
  ASSERT_TRUE(c.run("secure_delete", {{"account", "session"}}).ok());
}

const std::string kEmulator = "ESC/POS Emulator (127.0.0.1:9100)";
// The literal is split because `\x40` followed by ABC would be read as one long hexadecimal
// escape. The `s` suffix keeps the final zero byte, which a plain C string would lose.
const std::string kReceiptABC = "\x1b\x40"
                                "ABC\n\n\n\x1d\x56\x00"s;

TEST(Spooler, ListsTheQueueAfterTheEmulator) {
  std::string queue = env("SARIVO_TEST_QUEUE");
  ASSERT_FALSE(queue.empty()) << "run through run_wine_tests.sh";
  Commands c;
  // Wine learns the CUPS queues at start-up; a job and a list come at once.
  auto list = c.run("list_printers", Json::object());
  ASSERT_TRUE(list.ok());
  ASSERT_GE(list.value().size(), 2u) << list.value().dump();
  // The emulator always holds the first place; where the real queue follows is left open.
  EXPECT_EQ(list.value()[0], kEmulator);
  bool found = false;
  for (const auto& name : list.value()) found = found || name == queue;
  EXPECT_TRUE(found) << list.value().dump();
}

TEST(Spooler, SendsARawJobByteForByte) {
  std::string queue = env("SARIVO_TEST_QUEUE");
  // `atoi` gives 0 for an unset variable, which the next check turns into a clear message.
  int port = std::atoi(env("SARIVO_TEST_QUEUE_PORT").c_str());
  ASSERT_GT(port, 0) << "run through run_wine_tests.sh";
  // Listens on the port the queue delivers to, and must be open before the first job is sent.
  testing::TcpListener printer(port);
  Commands c;
  auto printed = c.run("print_receipt", {{"printer", queue}, {"content", "ABC"}});
  ASSERT_TRUE(printed.ok()) << printed.error();
  // Delivery goes through the spooler and is not finished when the command returns; `job()` waits
  // for it. The indexes 0, 1 and 2 follow the order of the commands.
  EXPECT_EQ(printer.job(0), kReceiptABC);
  // Bytes pass unchanged: no code page, no driver.
  ASSERT_TRUE(c.run("print_receipt", {{"printer", queue}, {"content", "Rp 10.000 é"}}).ok());
  // The accented letter arrives as its two UTF-8 bytes, c3 a9.
  EXPECT_EQ(printer.job(1), "\x1b\x40Rp 10.000 \xc3\xa9\n\n\n\x1d\x56\x00"s);
  ASSERT_TRUE(c.run("open_cash_drawer", {{"printer", queue}}).ok());
  EXPECT_EQ(printer.job(2), "\x1b\x70\x00\x19\xfa"s);
}

TEST(Spooler, NamesTheFailureOfAnUnknownPrinter) {
  Commands c;
  auto r = c.run("print_receipt", {{"printer", "Tidak Ada Printer"}, {"content", "x"}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Gagal membuka spooler Windows: ", 0), 0u) << r.error();
  // Something has to follow the fixed text, or the user would not learn the reason.
  EXPECT_GT(r.error().size(), std::string("Gagal membuka spooler Windows: ").size());
  auto blank = c.run("print_receipt", {{"printer", "  "}, {"content", "x"}});
  // A name made only of spaces counts as no choice and gets its own message.
  EXPECT_EQ(blank.error(), "Printer belum dipilih.");
}

// The emulator's route is a loopback connection through Winsock. Its product
// port (9100) may be held by another program on a shared machine, so the route
// is proven on ports of its own; the command's texts around it are portable.
TEST(Emulator, SendsOverWinsockAndReportsAMissingListener) {
  using namespace std::chrono_literals;
  // Keeps the port number beyond the listener's life, for the second half of the test.
  int gone_port = 0;
  {
    testing::TcpListener emulator;
    auto connection = platform::LoopbackConnection::open(emulator.port(), 3s);
    ASSERT_TRUE(connection) << connection.error();
    {
      // The inner scope closes the connection. The listener records a job only at that point, so
      // `job(0)` has to come after it.
      auto open = std::move(connection).value();
      auto sent = open.send_all(kReceiptABC, 1s, std::chrono::steady_clock::now() + 5s);
      ASSERT_TRUE(sent) << sent.error();
    }
    EXPECT_EQ(emulator.job(0), kReceiptABC);
    gone_port = emulator.port();
  }

  auto start = std::chrono::steady_clock::now();
  // The listener is gone, so nobody accepts on this port any more.
  auto refused = platform::LoopbackConnection::open(gone_port, 3s);
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().empty());
  // The connection may use its 3 second limit; the extra second allows for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s) << refused.error();
}

TEST(RootStore, LoadsTheSystemsRoots) {
  X509_STORE* store = X509_STORE_new();
  platform::add_system_roots(store);
  // Borrowed from the store and released with it, so the list is not freed separately.
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store);
  // The number of roots differs between systems; more than ten is enough to show that a real store
  // was read.
  EXPECT_GT(sk_X509_OBJECT_num(objects), 10);
  X509_STORE_free(store);
}

// Reads a text value of the current user; a null `name` means the key's default value. A missing
// value gives a marker, because an empty string is itself an expected result.
std::wstring registry_text(const std::wstring& key, const wchar_t* name) {
  wchar_t buffer[1024];
  // The size is in bytes, not characters. `RegGetValueW` ends the text with a zero even when the
  // stored value lacks one.
  DWORD size = sizeof buffer;
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) {
    return L"<missing>";
  }
  return buffer;
}

TEST(UrlScheme, RegistersPerUserForTheExecutable) {
  fs::path exe = platform::executable_path();
  ASSERT_TRUE(platform::register_url_scheme("sarivopos", exe).ok());
  ASSERT_TRUE(platform::register_url_scheme("sarivopos", exe).ok()) << "registering again is no failure";
  const std::wstring key = L"Software\\Classes\\sarivopos";
  EXPECT_EQ(registry_text(key, nullptr), L"URL:Sarivo POS");
  // Windows recognises a URL scheme by the presence of this value; its content stays empty.
  EXPECT_EQ(registry_text(key, L"URL Protocol"), L"");
  // The quotes keep a path with spaces, and the URL passed as `%1`, together as single arguments.
  EXPECT_EQ(registry_text(key + L"\\shell\\open\\command", nullptr), L"\"" + exe.wstring() + L"\" \"%1\"");
}

TEST(SingleInstance, ASecondStartHandsItsCommandLineToTheFirst) {
  // The process id keeps this name apart from an installed program and from parallel test runs.
  const std::string name = "id.sarivo.pos.desktop.test-" + std::to_string(GetCurrentProcessId());
  std::promise<std::string> received;
  // The callback may run once only, since a promise throws when it is set a second time.
  auto first = platform::claim_single_instance(name, "first", [&](const std::string& line) { received.set_value(line); });
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(first.value().first);

  // Another process of this session: this test program in its hand-over role.
  fs::path exe = platform::executable_path();
  // The name is plain ASCII, so widening it character by character is enough. The command line has
  // to be a writable buffer, because `CreateProcessW` may change it.
  std::wstring command = L"\"" + exe.wstring() + L"\" --hand-over " + std::wstring(name.begin(), name.end()) +
                         L" sarivopos://buka?x=1";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
  // Starts as neither 0 nor 1, so a failed query of the exit code cannot pass for a successful
  // hand-over.
  DWORD code = 99;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_EQ(code, 0u) << "the second start did not hand over";
  auto line = received.get_future();
  // The line may arrive shortly after the second process has ended, so the wait is bounded but not
  // zero.
  ASSERT_EQ(line.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(line.get(), "sarivopos://buka?x=1");
}

// The signed update: a test installer package made by wixl and signed by
// minisign on the Linux side (run_wine_tests.sh), served over HTTPS.
class UpdateHandOff : public ::testing::Test {
 protected:
  // Serves the prepared package over HTTPS. The skip returns before the server and the CA file
  // exist, yet TearDown still runs, so it has to cope with both missing.
  void SetUp() override {
    dir_ = env("SARIVO_TEST_UPDATE_DIR");
    if (dir_.empty()) GTEST_SKIP() << "run through run_wine_tests.sh";
    ca_ = tlsgen::make_ca("Sarivo Update Test CA");
    ca_file_ = fs::temp_directory_path() / ("sarivo-update-ca-" + std::to_string(GetCurrentProcessId()) + ".pem");
    testing::HttpsPeer::write(ca_file_, ca_.cert_pem);
    testing::set_env("SARIVO_EXTRA_CA_CERTS", ca_file_.string());
    peer_ = std::make_unique<testing::HttpsPeer>(ca_);
    peer_->server().Get("/desktop-updates/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(manifest_, "application/json");
    });
    peer_->server().Get("/packages/sarivo-pos.msi", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(read_file(dir_ / "sarivo-pos.msi"), "application/octet-stream");
    });
    peer_->start();
  }
  void TearDown() override {
    // The server goes first, because its handlers read `manifest_` and `dir_`.
    peer_.reset();
    if (!ca_file_.empty()) fs::remove(ca_file_);
  }

  void publish(const std::string& signature_file) {
    Json entry = {{"url", peer_->url("/packages/sarivo-pos.msi")},
                  {"signature", base64_encode(read_file(dir_ / signature_file))}};
    // Written before the updater sends its first request, so no lock is used here.
    manifest_ = Json{{"version", "0.2.0"}, {"notes", "uji"}, {"platforms", {{"windows-x86_64", entry}}}}.dump();
  }

  Updater updater() {
    // The key file already holds base64 text, so it is passed on without encoding.
    return Updater(UpdaterConfig{peer_->url("/desktop-updates/latest.json"), read_file(dir_ / "ours.pub.b64"),
                                 "0.1.20", "windows-x86_64", platform::executable_path()});
  }

  // The file that the test package puts on disk; its presence shows whether an install took place.
  fs::path installed() { return fs::path(env("SARIVO_TEST_INSTALLED")); }

  fs::path dir_, ca_file_;
  tlsgen::KeyAndCert ca_;
  std::unique_ptr<testing::HttpsPeer> peer_;
  std::string manifest_;
};

TEST_F(UpdateHandOff, RefusesAPackageSignedByAnotherKeyAndInstallsNothing) {
  publish("sarivo-pos.msi.other-key.minisig");
  // Without this, a file left by a successful install would look like a failure of the refusal.
  fs::remove(installed());  // the other test's install, when it ran first
  Updater u = updater();
  auto offer = u.check(20000, Json::object());
  ASSERT_TRUE(offer.ok()) << offer.error();
  ASSERT_FALSE(offer.value().is_null());
  auto r = u.download_and_install([](const Json&) {});
  ASSERT_FALSE(r.ok());
  // The check still makes an offer; it is the install step that refuses, before anything reaches
  // the disk.
  EXPECT_EQ(r.error().rfind("update refused: ", 0), 0u) << r.error();
  EXPECT_FALSE(fs::exists(installed()));
}

TEST_F(UpdateHandOff, InstallsAVerifiedPackageThroughMsiexec) {
  publish("sarivo-pos.msi.minisig");
  Updater u = updater();
  auto offer = u.check(20000, Json::object());
  ASSERT_TRUE(offer.ok()) << offer.error();
  ASSERT_EQ(offer.value()["version"], "0.2.0");
  std::vector<std::string> events;
  auto r = u.download_and_install([&](const Json& e) { events.push_back(e["event"]); });
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(events.front(), "Started");
  EXPECT_EQ(events.back(), "Finished");
  // The file is compared as soon as the call returns, so the install must be complete by then.
  EXPECT_EQ(read_file(installed()), read_file(dir_ / "payload.txt"));
}

}  // namespace
}  // namespace sarivo

// The second start of the single-instance test runs this program again with
// `--hand-over NAME LINE`; otherwise the tests run.
int main(int argc, char** argv) {
  // Four arguments: the program, the switch, the name and the line. The line contains no spaces,
  // so it arrives as one piece.
  if (argc == 4 && std::string(argv[1]) == "--hand-over") {
    auto claim = sarivo::platform::claim_single_instance(argv[2], argv[3], [](const std::string&) {});
    // Exit code 0 means that another process held the name and took the line. If this process
    // became the first instance itself, the result is 1.
    return claim.ok() && claim.value().handed_over ? 0 : 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
