// Start-up benchmark: time from exec to the page's first finished load, for
// the real app and for a bare WebKitGTK window showing the same built client.
//   bench-startup [RUNS]             prints cold/warm figures for both
//   bench-startup --until CSS [RUNS] the app in this environment (its profile,
//                                    keyring and stored session) from exec until
//                                    CSS matches in the page, beside the bare page
//                                    (its load, and its first screen of the client)
//   bench-startup --child app|bare DIST [CSS]   (internal) one start, prints the time(s)
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/assets.h"
#include "platform/linux/drawing.h"
#include "platform/linux/page_watch.h"

namespace {

double now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

[[noreturn]] void report_and_exit() {
  std::printf("%.3f\n", now_ms());
  std::fflush(stdout);
  _exit(0);
}

std::string g_dist;

void serve_file(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  gchar* contents = nullptr;
  gsize size = 0;
  if (!g_file_get_contents((g_dist + path).c_str(), &contents, &size, nullptr)) {
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, e);
    g_error_free(e);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(contents, static_cast<gssize>(size), g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(response, sarivo::content_type_for(path).c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// WebKit reports the load finished before the page's module script has run, so
// the bare page's load does not include running the client. With `shown`, the
// bare page also waits until the client has put its first screen in the page,
// and prints both times.
int run_bare(int argc, char** argv, bool shown) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bench", serve_file, nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 800);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  // Drawn the way the app draws on this machine, so the two compare like for like.
  sarivo::apply_drawing(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, gpointer watch) {
                     if (e != WEBKIT_LOAD_FINISHED) return;
                     if (watch == nullptr) report_and_exit();
                     double loaded = now_ms();
                     sarivo::when_page_shows(v, "document.querySelector('#root > *')", [loaded] {
                       std::printf("%.3f ", loaded);
                       report_and_exit();
                     });
                   }),
                   shown ? view : nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
  gtk_main();
  return 1;
}

// One child start; returns milliseconds from just before fork to each time the
// child printed: the load, or `until` matching (the bare page: its load, then its
// first screen). An empty `home` keeps this environment's profile.
std::vector<double> one_start(const std::string& self, const std::string& mode, const std::string& dist,
                 const std::filesystem::path& home, const std::string& until = "") {
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  double start = now_ms();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    if (!home.empty()) {
      setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
      setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
      setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    }
    execl(self.c_str(), self.c_str(), "--child", mode.c_str(), dist.c_str(), until.empty() ? nullptr : until.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string printed;
  char buffer[128];
  // The child ends its line as it exits; its web processes may hold the pipe a moment longer.
  for (ssize_t n; printed.find('\n') == std::string::npos && printed.size() < 1024 &&
                  (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    printed.append(buffer, n);
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::vector<double> times;
  std::istringstream in(printed);
  for (double t; in >> t;) times.push_back(t - start);
  if (times.empty()) {
    std::cerr << mode << " start failed\n";
    std::exit(1);
  }
  return times;
}

bool drop_page_cache() {
  sync();
  std::ofstream f("/proc/sys/vm/drop_caches");
  f << "3\n";
  f.close();
  return static_cast<bool>(f);
}

// A JavaScript string literal of `text`.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--child") {
    alarm(120);  // a start that never reports ends here, and the parent says it failed
    std::string mode = argv[2];
    g_dist = argv[3];
    if (mode == "bare") return run_bare(argc, argv, argc >= 5);
    sarivo::AppOptions options;
    if (argc >= 5) {
      options.probes.ready_probe = std::string("document.querySelector(") + quoted(argv[4]) + ")";
      options.probes.on_ready = report_and_exit;
    } else {
      options.probes.on_page_loaded = report_and_exit;
    }
    char* app_argv[] = {argv[0], nullptr};
    return sarivo::run_app(1, app_argv, options);
  }
  std::string self = std::filesystem::canonical("/proc/self/exe");
  std::string dist = std::filesystem::canonical(std::filesystem::path(self).parent_path() / "../../client/dist");
  if (argc >= 3 && std::string(argv[1]) == "--until") {
    std::string css = argv[2];
    int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    auto home = std::filesystem::temp_directory_path() / ("sarivo-bench-" + std::to_string(getpid()) + "bare");
    for (const char* sub : {"config", "data", "cache"}) std::filesystem::create_directories(home / sub);
    std::vector<double> app, bare, bare_shown;
    one_start(self, "app", dist, {}, css);  // warms the caches the runs share
    for (int i = 0; i < runs; ++i) {
      app.push_back(one_start(self, "app", dist, {}, css).front());
      std::vector<double> b = one_start(self, "bare", dist, home, "shown");
      bare.push_back(b.front());
      bare_shown.push_back(b.back());
    }
    std::filesystem::remove_all(home);
    std::printf("start to %s, this profile (median of %d warm runs)\n", css.c_str(), runs);
    std::printf("  app %7.1f ms   bare page %7.1f ms   ratio %.2f\n", median(app), median(bare),
                median(app) / median(bare));
    std::printf("  bare page until the client's first screen is in it: %.1f ms   ratio %.2f\n", median(bare_shown),
                median(app) / median(bare_shown));
    return 0;
  }
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

  std::printf("start-up to the first finished page load, %d warm runs each (median)\n", runs);
  const char* modes[] = {"app", "bare"};
  std::filesystem::path homes[2];
  double cold[2] = {0, 0};
  bool dropped[2] = {false, false};
  for (int m = 0; m < 2; ++m) {
    homes[m] = std::filesystem::temp_directory_path() / ("sarivo-bench-" + std::to_string(getpid()) + modes[m]);
    std::filesystem::remove_all(homes[m]);
    for (const char* sub : {"config", "data", "cache"}) std::filesystem::create_directories(homes[m] / sub);
    dropped[m] = drop_page_cache();
    cold[m] = one_start(self, modes[m], dist, homes[m]).front();
  }
  // The warm runs alternate: this machine drifts from minute to minute by more than the
  // margin measured, and a block of one after a block of the other would carry that drift.
  std::vector<double> times[2];
  for (int i = 0; i < runs; ++i) {
    for (int m = 0; m < 2; ++m) times[m].push_back(one_start(self, modes[m], dist, homes[m]).front());
  }
  double warm[2] = {median(times[0]), median(times[1])};
  for (int m = 0; m < 2; ++m) {
    std::printf("  %-5s cold %7.1f ms (%s)   warm %7.1f ms\n", modes[m], cold[m],
                dropped[m] ? "page cache dropped, fresh profile" : "fresh profile", warm[m]);
    std::filesystem::remove_all(homes[m]);
  }
  std::printf("  app / bare (warm): %.2f\n", warm[0] / warm[1]);
  return 0;
}
