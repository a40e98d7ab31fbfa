// The demo store: a real HTTPS store API with a sample shop.
//   sarivo-demo-store --port 8443 --data DIR [--reset] [--app-secret S] [--user U] [--password P]
//                     [--access-ttl SECONDS] [--settings FILE]
//                     [--fault-delay PATH=MS] [--fault-status PATH=CODE] [--fault-drop N] [--products N]
#include <signal.h>
#include <sodium.h>
#include <spng.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "seed.h"
#include "store.h"
#include "tlsgen.h"

namespace fs = std::filesystem;
using namespace demo;

namespace {

// A file that cannot be opened reads as empty text. For the settings file, that then fails as "not
// a JSON object".
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void write_private(const fs::path& p, const std::string& text) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the mode is changed.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
  chmod(p.c_str(), 0600);
}

// A small square thumbnail in a colour of the product, made on request.
std::string thumbnail_png(unsigned seed) {
  const unsigned size = 64;
  std::vector<unsigned char> rgb(size * size * 3);
  // Each channel falls between 80 and 229, so the fill always stands out from the white border.
  // Seed 3 gives 89, 221 and 173. A large seed may wrap in the multiplication, which is well
  // defined for unsigned and only changes the colour.
  unsigned char r = 80 + seed * 53 % 150, g = 80 + seed * 97 % 150, b = 80 + seed * 31 % 150;
  for (unsigned y = 0; y < size; ++y) {
    for (unsigned x = 0; x < size; ++x) {
      bool border = x < 4 || y < 4 || x >= size - 4 || y >= size - 4;
      unsigned char* p = &rgb[(y * size + x) * 3];
      p[0] = border ? 255 : r;
      p[1] = border ? 255 : g;
      p[2] = border ? 255 : b;
    }
  }
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{size, size, 8, SPNG_COLOR_TYPE_TRUECOLOR, 0, 0, 0};
  spng_set_ihdr(ctx, &ihdr);
  spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  size_t len = 0;
  int error = 0;
  auto* data = static_cast<char*>(spng_get_png_buffer(ctx, &len, &error));
  std::string out = data ? std::string(data, len) : std::string();
  // The encoder hands ownership of the finished buffer to the caller, so it is freed here apart
  // from the context. Freeing null after a failed encode does nothing, and the result is then
  // empty.
  free(data);
  spng_ctx_free(ctx);
  return out;
}

int usage() {
  std::cerr << "usage: sarivo-demo-store --port 8443 --data DIR [--reset] [--app-secret S] [--user U] [--password P]\n"
               "                         [--access-ttl SECONDS] [--settings FILE] [--fault-delay PATH=MS]\n"
               "                         [--fault-status PATH=CODE] [--fault-drop N] [--products N]\n";
  return 2;
}

std::pair<std::string, int> path_value(const std::string& arg) {
  // Splits at the last "=", so the path may contain one itself: "/a=b=250" gives "/a=b" and 250. A
  // missing "=" or a value that is not a number throws, which main() answers with the usage text.
  auto eq = arg.rfind('=');
  if (eq == std::string::npos) throw std::invalid_argument(arg);
  return {arg.substr(0, eq), std::stoi(arg.substr(eq + 1))};
}

}  // namespace

int main(int argc, char** argv) {
  // Must run before any random bytes or password hashing. A result of 1 only means that it was
  // already initialised.
  if (sodium_init() < 0) return 1;
  // Writing to a client that has hung up would otherwise end the whole process.
  signal(SIGPIPE, SIG_IGN);
  int port = 8443;
  fs::path data_dir;
  bool reset = false;
  Settings settings;
  std::optional<fs::path> settings_file;
  // Flags are kept apart until the settings file has been read, so they win wherever they stand on
  // the command line.
  Json overrides = Json::object();
  // Filled with insert, so the first of two flags for the same path stands.
  std::map<std::string, int> delays, statuses;
  int drop = 0;
  long long products = 0;
  try {
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      // Takes the next argument and moves the loop past it; a flag at the end without its value
      // throws and leads to the usage text.
      auto value = [&]() -> std::string {
        if (i + 1 >= argc) throw std::invalid_argument(a);
        return argv[++i];
      };
      if (a == "--port")
        port = std::stoi(value());
      else if (a == "--data")
        data_dir = value();
      else if (a == "--reset")
        reset = true;
      else if (a == "--settings")
        settings_file = value();
      else if (a == "--app-secret")
        overrides["app_secret"] = value();
      else if (a == "--user")
        overrides["username"] = value();
      else if (a == "--password")
        overrides["password"] = value();
      else if (a == "--access-ttl")
        overrides["access_ttl"] = std::stol(value());
      else if (a == "--fault-delay")
        delays.insert(path_value(value()));
      else if (a == "--fault-status")
        statuses.insert(path_value(value()));
      else if (a == "--fault-drop")
        drop = std::stoi(value());
      else if (a == "--products")
        products = std::stoll(value());
      else
        return usage();
    }
  } catch (const std::exception&) {
    return usage();
  }
  if (data_dir.empty()) return usage();
  fs::create_directories(data_dir);
  data_dir = fs::absolute(data_dir);
  if (reset) {
    // The two side files must go with the database, since a leftover write-ahead log belongs to
    // the old one. Certificates and the token key stay, so clients that trust the CA still connect
    // after a reset.
    for (const char* f : {"store.db", "store.db-wal", "store.db-shm"}) fs::remove(data_dir / f);
  }

  // Settings: built-in defaults, then a settings file, then flags.
  Json file_settings = Json::object();
  // Bad JSON gives a discarded value instead of throwing, and the object test below catches it.
  if (settings_file) file_settings = Json::parse(read_file(*settings_file), nullptr, false);
  if (!file_settings.is_object()) {
    std::cerr << "settings file is not a JSON object\n";
    return 2;
  }
  // Merges key by key: a flag replaces its own setting, and the file's other settings remain. Keys
  // found in neither keep the built-in default through value() below.
  file_settings.update(overrides);
  settings.app_secret = file_settings.value("app_secret", settings.app_secret);
  settings.username = file_settings.value("username", settings.username);
  settings.password = file_settings.value("password", settings.password);
  settings.access_ttl = file_settings.value("access_ttl", settings.access_ttl);

  // TLS material and the token key live in the data folder, made once.
  if (!fs::exists(data_dir / "ca.pem")) {
    auto ca = sarivo::tlsgen::make_ca("Sarivo Demo Store CA");
    auto server = sarivo::tlsgen::make_server_cert(ca, {"localhost", "127.0.0.1"});
    write_private(data_dir / "ca-key.pem", ca.key_pem);
    write_private(data_dir / "server-key.pem", server.key_pem);
    write_private(data_dir / "server.pem", server.cert_pem);
    // Written after the other files because its presence is what marks the set as complete: a
    // start that was interrupted earlier makes them all again.
    write_private(data_dir / "ca.pem", ca.cert_pem);
    // Clients need to read the CA certificate, unlike the keys, so the private mode is widened.
    chmod((data_dir / "ca.pem").c_str(), 0644);
  }
  // Kept across restarts, so access tokens issued before one still verify. The key is the 64 hex
  // characters themselves, not the bytes they stand for.
  if (!fs::exists(data_dir / "token.key")) write_private(data_dir / "token.key", random_hex(32));
  settings.jwt_key = read_file(data_dir / "token.key");

  Db db((data_dir / "store.db").string());
  create_schema(db);
  // Must be read before seeding, which is expected to add the first user.
  bool fresh = db.scalar("SELECT count(*) FROM users") == 0;
  if (fresh) seed_shop(db, settings.username, hash_password(settings.password));
  if (products > 0) seed_products(db, products);
  // A changed demo password takes effect on the next start.
  Json user = db.one("SELECT password_hash FROM users WHERE username = ?1", {settings.username});
  // Hashes are salted, so the password is verified and not compared with a new hash. The stored
  // hash is replaced only when that fails. A username that an existing shop does not have gives
  // null and is skipped; no user is added for it here.
  if (!fresh && !user.is_null() &&
      crypto_pwhash_str_verify(user["password_hash"].get<std::string>().c_str(), settings.password.c_str(),
                               settings.password.size()) != 0) {
    db.exec("UPDATE users SET password_hash = ?1 WHERE username = ?2",
            {hash_password(settings.password), settings.username});
  }

  // The admin token is new at each start. The address is provisional, as port may still be 0, and
  // is set again after binding.
  Store store{db, settings, {}, random_hex(16), "https://localhost:" + std::to_string(port)};
  store.faults.delay_ms = delays;
  store.faults.status = statuses;
  store.faults.drop_next = drop;

  httplib::SSLServer server((data_dir / "server.pem").c_str(), (data_dir / "server-key.pem").c_str());
  if (!server.is_valid()) {
    std::cerr << "cannot load the TLS certificate in " << data_dir << "\n";
    return 1;
  }

  // Small answers must not wait for Nagle's algorithm and delayed ACKs.
  server.set_tcp_nodelay(true);
  server.set_post_routing_handler([&store](const httplib::Request& req, httplib::Response& res) {
    // Control requests and the gate's refusals (streamed, and closing the
    // connection) are never cut.
    if (req.path.rfind("/__control/", 0) == 0 || res.content_provider_) return;
    int hold = 0;
    {
      // Locked only for the lookup: sleeping under the mutex would stall other answers and the
      // control route as well.
      std::lock_guard lock(store.faults.mutex);
      if (auto it = store.faults.hold_ms.find(req.path); it != store.faults.hold_ms.end()) hold = it->second;
    }
    // The work is committed; the answer waits, so a test can kill the client meanwhile.
    if (hold > 0) std::this_thread::sleep_for(std::chrono::milliseconds(std::min(hold, 60000)));
    // Held across the test and the decrement, so two answers finishing together cannot both use up
    // the last drop.
    std::lock_guard lock(store.faults.mutex);
    if (store.faults.drop_next <= 0) return;
    // An empty drop_path matches any path; otherwise answers for other paths pass without using up
    // the count.
    if (!store.faults.drop_path.empty() && req.path != store.faults.drop_path) return;
    --store.faults.drop_next;
    // The work is committed; the answer is cut off mid-way.
    std::size_t length = res.body.size() + 64;
    // Read before the body is replaced, so the cut answer keeps its type. The announced length is
    // 64 bytes more than the real body, and the provider fails at once: for a body of 200 bytes
    // the client is promised 264 and sees the connection end early.
    std::string type = res.get_header_value("Content-Type");
    res.body.clear();
    res.set_content_provider(length, type, [](size_t, size_t, httplib::DataSink&) { return false; });
  });
  // A fault of the store itself: the detail goes to its operator, not to the client.
  server.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      std::cerr << "error in " << req.method << " " << req.path << ": " << e.what() << std::endl;
    } catch (...) {
    }
    send_failure(res, 500, "Terjadi kesalahan pada server.");
  });

  Routes routes;
  add_auth_routes(routes, store);
  add_catalog_routes(routes, store);
  add_customer_routes(routes, store);
  add_sale_routes(routes, store);
  add_open_order_routes(routes, store);
  add_payment_routes(routes, store);
  add_register_routes(routes, store);
  add_control_routes(routes, store);
  // At most nine digits are matched, so the number fits an unsigned int and stoul cannot overflow.
  routes.add("GET", R"(/assets/thumbsmini/thumb-(\d{1,9})\.png)", Access::Open,
             [](const httplib::Request& req, httplib::Response& res) {
               res.set_content(thumbnail_png(static_cast<unsigned>(std::stoul(req.matches[1]))), "image/png");
               res.set_header("Cache-Control", "public, max-age=86400");
             });
  install_routes(server, store, std::move(routes));

  // Port 0 takes any free port (tests); loopback only either way.
  if (port == 0) {
    // Returns the port the system chose, or a negative value on failure, so the one test below
    // covers both branches.
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port <= 0) {
    std::cerr << "cannot listen on 127.0.0.1\n";
    return 1;
  }
  widen_backlog(port);
  // The real port is known only now, so this replaces the provisional address.
  store.base_url = "https://localhost:" + std::to_string(port);
  // One name and value per line for a calling script to read. "ready" comes last and flushes the
  // output, after the port has been bound.
  std::cout << "store " << store.base_url << "\n"
            << "ca " << (data_dir / "ca.pem").string() << "\n"
            << "user " << settings.username << "\n"
            << "password " << settings.password << "\n"
            << "app-secret " << settings.app_secret << "\n"
            << "admin-token " << store.admin_token << "\n"
            << "access-ttl " << settings.access_ttl << "\n"
            << "ready" << std::endl;
  // Blocks here serving requests until the server stops; the store and database live on main's
  // stack, so they outlast the handlers that refer to them.
  server.listen_after_bind();
  return 0;
}
