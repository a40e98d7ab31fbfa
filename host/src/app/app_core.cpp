#include "app/app_core.h"

#include "app/assets.h"
#include "commands/commands.h"
#include "common/json.h"
#include "platform/platform.h"
#include "platform/secret_store.h"
#include "services/sql_service.h"
#include "services/updater.h"
#include "services/worker_pool.h"

namespace sarivo {

namespace {

// Worker commands wait on the network far more than they compute.
constexpr std::size_t kWorkers = 16;
// A message this long or longer is parsed off the UI loop: parsing runs at
// about 25 MB/s, so 64 KiB costs the window well under a millisecond.
constexpr std::size_t kParseOffLoop = 64 * 1024;

}  // namespace

std::string event_script(const std::string& event, const Json& payload) {
  return "window.__sarivoHost&&window.__sarivoHost[Symbol.for(\"sarivo.dispatch\")](" + json_text(event) + "," +
         json_text(payload) + ")";
}

AppCore::AppCore(AppOptions options, std::vector<std::string> argv, ToMain to_main)
    : options_(std::move(options)),
      argv_(std::move(argv)),
      to_main_(std::move(to_main)),
      table_(build_command_table()) {
  if (options_.dev_url.empty()) {
    origin_ = kAppOrigin;
    start_url_ = std::string(kAppOrigin) + "/index.html";
  } else {
    origin_ = dev_server_origin(options_.dev_url);
    start_url_ = options_.dev_url;
  }
}

AppCore::~AppCore() { stop(); }

void AppCore::start(WindowOps* window, std::function<void(const std::string& script)> run_script,
                    ReceiptRenderer* renderer) {
  sql_ = std::make_unique<SqlService>(platform::config_dir(), /*auto_open=*/false);
  pool_ = std::make_unique<WorkerPool>(kWorkers);
  // The local database's calls, one after another: a write called before the window
  // closes is still done.
  in_order_ = std::make_unique<WorkerPool>(1, WorkerPool::OnStop::Finish);
  intake_ = std::make_unique<WorkerPool>(1);
  // The secret store's connection and session are opened while the page loads: a start's
  // first call (the session) then only looks its value up. Nothing is read here.
  pool_->post([] { (void)platform::secret_store(); });
  UpdaterConfig update_config = built_in_updater_config();
  if (options_.automation) {
    if (!options_.update_endpoint.empty()) update_config.endpoint = options_.update_endpoint;
    if (!options_.update_pubkey.empty()) update_config.public_key = options_.update_pubkey;
  }
  updater_ = std::make_unique<Updater>(update_config);
  context_ = std::make_unique<HostContext>(
      HostContext{*sql_, window,
                  [run_script = std::move(run_script)](const std::string& event, const Json& payload) {
                    run_script(event_script(event, payload));
                  },
                  argv_, updater_.get(), renderer});
}

void AppCore::on_message(const char* page_uri, std::optional<std::string> text, Reply reply) {
  if (page_uri == nullptr || !same_origin(page_uri, origin_)) {
    reply(CommandResult::failure("the host answers only the application's own page", FailureKind::Refused));
    return;
  }
  if (!text) {
    reply(CommandResult::failure("invalid bridge message: expected a JSON text", FailureKind::Refused));
    return;
  }
  if (!context_) {
    reply(CommandResult::failure("the host is not ready", FailureKind::Refused));
    return;
  }
  // While a long message is being parsed, later ones queue behind it, so
  // calls are still dispatched in the order the page made them.
  if (text->size() < kParseOffLoop && parsing_ == 0) {
    dispatch_prepared(table_.prepare_message(*text, /*headless=*/false), std::move(reply));
    return;
  }
  ++parsing_;
  intake_->post([this, text = std::move(*text), reply = std::move(reply)]() mutable {
    auto prepared = std::make_shared<Result<Call>>(table_.prepare_message(text, /*headless=*/false));
    std::string().swap(text);
    to_main_([this, prepared, reply = std::move(reply)]() mutable {
      --parsing_;
      dispatch_prepared(std::move(*prepared), std::move(reply));
    });
  });
}

void AppCore::dispatch_prepared(Result<Call> prepared, Reply reply) {
  if (!prepared) {
    reply(prepared.failure());
    return;
  }
  dispatch(std::move(prepared).value(), *context_, pool_.get(), in_order_.get(), to_main_, std::move(reply));
}

bool AppCore::allows_navigation(std::string_view target) const {
  // Frames the page builds itself (receipt rendering) start as about:blank/srcdoc.
  return same_origin(target, origin_) || target == "about:blank" || target == "about:srcdoc";
}

bool AppCore::allows_camera(const char* page_uri, bool video, bool audio) const {
  return video && !audio && page_uri != nullptr && same_origin(page_uri, origin_);
}

// Joins the workers before the services they use go away.
void AppCore::stop() {
  intake_.reset();
  pool_.reset();
  in_order_.reset();
}

}  // namespace sarivo
