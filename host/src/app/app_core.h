#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "bridge/dispatch.h"

namespace sarivo {

class SqlService;
class Updater;
class WorkerPool;
class WindowOps;
class ReceiptRenderer;

// Everything of the window host that is not the window: the page's address,
// the command table and the services behind it, the worker pool, and the
// bridge's rules (who may call, which navigation and which permission the
// page gets, how events reach it). A platform's window host owns one and
// gives it the window operations, a way to run page script and its UI loop.
class AppCore {
 public:
  // `to_main` runs a closure on the UI loop, from any thread.
  AppCore(AppOptions options, std::vector<std::string> argv, ToMain to_main);
  ~AppCore();
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;

  const AppOptions& options() const { return options_; }
  // The page's origin (the built client's, or a development server's) and its first address.
  const std::string& origin() const { return origin_; }
  const std::string& start_url() const { return start_url_; }

  // Creates the services once the window exists. `run_script` evaluates page
  // script on the UI loop (events reach the page through it).
  void start(WindowOps* window, std::function<void(const std::string& script)> run_script, ReceiptRenderer* renderer);

  // A bridge message from the page now at `page_uri` (null when unknown):
  // `text` is the JSON text it sent, nullopt when it sent something else.
  // `reply` is called exactly once, on the UI loop.
  void on_message(const char* page_uri, std::optional<std::string> text, Reply reply);

  // The page may navigate only within its origin (and to the blank frames it builds).
  bool allows_navigation(std::string_view target) const;
  // The camera, for barcode scanning, and only for the app's own page.
  bool allows_camera(const char* page_uri, bool video, bool audio) const;

  // Waits for running commands; call before the window goes.
  void stop();

 private:
  void dispatch_prepared(Result<Call> prepared, Reply reply);

  AppOptions options_;
  std::vector<std::string> argv_;
  ToMain to_main_;
  std::string origin_;
  std::string start_url_;
  CommandTable table_;
  std::unique_ptr<SqlService> sql_;
  std::unique_ptr<Updater> updater_;
  std::unique_ptr<WorkerPool> pool_;
  std::unique_ptr<WorkerPool> in_order_;
  // Parses long bridge messages off the UI loop, one after another.
  std::unique_ptr<WorkerPool> intake_;
  // Messages handed to `intake_` and not yet dispatched (UI loop only).
  int parsing_ = 0;
  std::unique_ptr<HostContext> context_;
};

// The script that hands a host event to the page's bridge.
std::string event_script(const std::string& event, const Json& payload);

}  // namespace sarivo
