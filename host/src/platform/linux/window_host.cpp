// The window host on Linux: GTK 3 + WebKitGTK. Everything portable it uses
// (the AppCore with its command table, services and bridge rules, placement,
// assets) lives outside platform/.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>

#include "app/app.h"
#include "app/app_core.h"
#include "app/assets.h"
#include "app/identity.h"
#include "app/placement.h"
#include "bridge_script.h"
#include "common/json.h"
#include "platform/linux/drawing.h"
#include "platform/linux/glib_ptr.h"
#include "platform/linux/main_loop.h"
#include "platform/linux/page_watch.h"
#include "platform/platform.h"
#include "platform/receipt_renderer.h"
#include "platform/window_ops.h"

namespace sarivo {

namespace {

// Must equal the detail after "::" in the signal name that create_web_view connects to. If only
// one of them changes, page messages no longer reach on_bridge_message.
constexpr const char* kHandlerName = "sarivo";
// serve_asset appends the asset path directly, with no separator, so that path has to bring its
// own leading slash.
constexpr const char* kResourceRoot = "/id/sarivo/pos/client";
// Logical pixels, like all sizes given to GTK here. place_window may resize the window right after
// it is shown, and the minimum below holds until set_min_size replaces it.
constexpr int kInitialWidth = 1100;
constexpr int kInitialHeight = 800;
constexpr int kMinWidth = 520;
constexpr int kMinHeight = 640;

// std::exit does not unwind the stack: the AppCore and App that live in run_app are not destroyed,
// and core.stop() is not reached.
[[noreturn]] void fatal(const std::string& message) {
  std::cerr << "gagal menjalankan Sarivo POS Desktop: " << message << std::endl;
  std::exit(1);
}

// Gives portable code control of the window through GTK. Units differ by direction: set_size and
// set_min_size take logical pixels, while inner_size reports physical ones. No reference to the
// window is taken, so it must outlive the calls made through this class.
class GtkWindowOps final : public WindowOps {
 public:
  explicit GtkWindowOps(GtkWindow* window) : window_(window) {}

  PhysicalSize inner_size() override {
    int w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    int s = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    // At scale 2 a window of 1100 x 800 is reported as 2200 x 1600. Clamping comes before the
    // cast, since a negative size would wrap to a huge unsigned number.
    return {static_cast<std::uint32_t>(std::max(w, 0) * s), static_cast<std::uint32_t>(std::max(h, 0) * s)};
  }
  double scale_factor() override { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }
  void set_size(double width, double height) override {
    gtk_window_resize(window_, static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
  }
  void set_min_size(double width, double height) override {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(std::lround(width));
    hints.min_height = static_cast<int>(std::lround(height));
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  bool is_maximized() override { return gtk_window_is_maximized(window_); }
  void unmaximize() override { gtk_window_unmaximize(window_); }
  void set_fullscreen(bool fullscreen) override {
    if (fullscreen) {
      gtk_window_fullscreen(window_);
    } else {
      gtk_window_unfullscreen(window_);
    }
  }

 private:
  GtkWindow* window_;
};

// The receipt renderer's hidden view runs a web process of its own; starting
// it beside the page's would slow the start. It is made once the page has
// loaded and the app has gone quiet, or at the first receipt if that is sooner.
class DeferredReceiptRenderer final : public ReceiptRenderer {
 public:
  // UI loop only.
  void warm_up() {
    // Both the quiet timer and a first receipt can lead here, in either order; whichever comes
    // second finds the renderer made and only notifies. The notify wakes a render() that waits for
    // the renderer.
    std::lock_guard lock(mutex_);
    if (!real_) real_ = make_receipt_renderer();
    ready_.notify_all();
  }

  Result<ReceiptPicture> render(const std::string& html, int width, int timeout_ms) override {
    // One deadline covers making the renderer and drawing the receipt. With a timeout of 5000 ms,
    // a creation that takes 400 ms leaves 4600 ms for the drawing.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    ReceiptRenderer* real = nullptr;
    {
      std::unique_lock lock(mutex_);
      if (!real_) {
        // warm_up takes this same mutex, which is not recursive, so it must be free before the
        // call. The wait below tests real_ first, so a notify that came before the wait began is
        // not lost.
        lock.unlock();
        run_on_main([this] { warm_up(); });
        lock.lock();
        if (!ready_.wait_until(lock, deadline, [this] { return real_ != nullptr; })) {
          return Failure{"Render gambar struk tidak selesai."};
        }
      }
      // The plain pointer stays valid after the lock is released, because real_ is set once and
      // not replaced while this object lives. Drawing outside the lock keeps a slow receipt from
      // blocking warm_up on the UI loop.
      real = real_.get();
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // At least 1 ms is passed on, so a budget used up by the wait does not reach the renderer as
    // zero or a negative number.
    return real->render(html, width, static_cast<int>(std::max<std::int64_t>(left.count(), 1)));
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::unique_ptr<ReceiptRenderer> real_;
};

// Quiet: no bridge call running and none for this long.
constexpr std::chrono::milliseconds kQuietBeforeWarmUp{250};
// Warm up by then anyway, quiet or not (a start with a stored session is
// busy with the catalog for seconds): the renderer must be ready before a
// cashier could have paid a first sale, about a second and a half after the
// first screen, and its web process takes a few hundred ms to start.
constexpr std::chrono::milliseconds kLatestWarmUp{800};

// The state that the GTK and WebKit callbacks share, handed to them as their data pointer. It
// lives on run_app's stack, declared after the core, so the window operations and renderer lent to
// the core are destroyed before the core itself.
struct App {
  explicit App(AppCore& c) : core(c) {}
  AppCore& core;
  std::unique_ptr<GtkWindowOps> window_ops;
  std::unique_ptr<DeferredReceiptRenderer> renderer;
  GtkApplication* gtk_app = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool loaded_once = false;
  // Bridge traffic, for telling when the app is quiet (UI loop only).
  int calls_running = 0;
  // Until the first call this is the clock's epoch, so an app with no bridge traffic normally
  // counts as quiet at the first check.
  std::chrono::steady_clock::time_point last_call{};
};

// --- asset scheme ---------------------------------------------------------

void finish_not_found(WebKitURISchemeRequest* request) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found"));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// Answers a request for a client file from the GResources registered in the process, not from
// disk. A path that client_asset_path rejects and a path with no resource behind it end in the
// same "not found" error, so the page cannot tell them apart.
void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  const char* asked = webkit_uri_scheme_request_get_path(request);
  std::optional<std::string> path = client_asset_path(asked ? asked : "");
  if (!path) {
    finish_not_found(request);
    return;
  }
  std::string resource = std::string(kResourceRoot) + *path;
  GBytesPtr bytes(g_resources_lookup_data(resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  if (!bytes) {
    finish_not_found(request);
    return;
  }
  // The stream holds its own reference to the bytes and the response one to the stream. The data
  // therefore outlives the local pointers when WebKit reads it after this function has returned.
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  const std::string type = content_type_for(*path);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  // Explicit headers replace the content type set above unless they carry it too.
  // The response takes the headers over (transfer full).
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
  // With nosniff the engine relies on the declared type, so a wrong answer from content_type_for
  // can keep a script or style sheet from loading.
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// --- bridge ---------------------------------------------------------------

// The signal lends its reply and the message's context; an answer that comes
// later keeps a reference to each.
struct PendingReply {
  Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply;
  GObjectPtr<JSCContext> js;
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), js(take_ref(c)) {}

  // Settles the page's call: a failure becomes an error message, and a success travels as JSON
  // text that is parsed into a value in the page's own context. If the parse gives no value, the
  // call is still rejected, so the page is not left waiting.
  void answer(const CommandResult& result) {
    if (!result.ok()) {
      webkit_script_message_reply_return_error_message(reply.get(), rejection_message(result.failure()).c_str());
      return;
    }
    std::string json = json_text(result.value());
    GObjectPtr<JSCValue> value(jsc_value_new_from_json(js.get(), json.c_str()));
    if (!value) {
      webkit_script_message_reply_return_error_message(
          reply.get(), rejection_message(Failure{"the host produced an unreadable result"}).c_str());
      return;
    }
    webkit_script_message_reply_return_value(reply.get(), value.get());
  }
};

// Carries one page message to the core and its answer back. The core may answer after this
// function has returned, so the reply and context are kept in a shared object that copies of the
// callback can hold together.
gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* app = static_cast<App*>(data);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  std::optional<std::string> text;
  // A message that is not a string leaves the text unset, which the core can tell apart from an
  // empty string.
  if (jsc_value_is_string(value)) {
    GCharPtr raw(jsc_value_to_string(value));
    text = raw ? raw.get() : "";
  }
  // Counted before the core sees the message, because the answer may come before on_message
  // returns. Each message needs exactly one answer: a missing one keeps the count above zero, and
  // the receipt renderer then waits for its latest start time.
  ++app->calls_running;
  app->last_call = std::chrono::steady_clock::now();
  app->core.on_message(app->view ? webkit_web_view_get_uri(app->view) : nullptr, std::move(text),
                       [app, pending](const CommandResult& result) {
                         --app->calls_running;
                         app->last_call = std::chrono::steady_clock::now();
                         pending->answer(result);
                       });
  // TRUE tells WebKit that the reply is taken care of, even if it is sent later.
  return TRUE;
}

void run_page_script(App* app, const std::string& script) {
  // The script is captured by value because it may run after the caller's string is gone. The view
  // is checked inside the task, on the UI loop, since the window can be destroyed between the
  // request and its turn. Results and script errors are not reported back.
  run_on_main([app, script] {
    if (app->view != nullptr) {
      webkit_web_view_evaluate_javascript(app->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
  });
}

// --- web view -------------------------------------------------------------

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* app = static_cast<App*>(data);
  // FALSE leaves the handling of responses to WebKit. This has to come before the cast below,
  // which is valid for navigation decisions but not for response ones.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  // Covers links with a new target as well as window.open: the app has one view, so nothing opens
  // and the current page stays.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A missing address is judged as an empty string, so the core makes the decision in that case
  // too.
  if (app->core.allows_navigation(uri ? uri : "")) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  // Camera and microphone can be asked for in one request, so the core gets both flags and decides
  // on the pair. The type test comes first because the two device queries accept only a user media
  // request.
  auto* app = static_cast<App*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  // The camera serves barcode scanning; everything else is denied.
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) &&
      app->core.allows_camera(
          uri, webkit_user_media_permission_is_for_video_device(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request)),
          webkit_user_media_permission_is_for_audio_device(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request)))) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

// After the first page: warms the receipt renderer up once the app is quiet.
void warm_up_when_quiet(App* app) {
  // Owned by the timer: the destroy function at the end frees it once the callback returns
  // G_SOURCE_REMOVE. The App it points to must live as long as the main loop runs.
  struct Watch {
    App* app;
    std::chrono::steady_clock::time_point loaded;
  };
  g_timeout_add_full(
      G_PRIORITY_LOW, 200,
      +[](gpointer data) -> gboolean {
        auto* watch = static_cast<Watch*>(data);
        App* a = watch->app;
        auto now = std::chrono::steady_clock::now();
        // Checked about every 200 ms. If the last call ended 100 ms after the load, the check at
        // 200 ms sees a gap of 100 ms and goes on, and the one at 400 ms sees 300 ms and warms up.
        // Under steady traffic the checks at 200, 400 and 600 ms go on, and the one at about 800
        // ms warms up regardless.
        bool quiet = a->calls_running == 0 && now - a->last_call >= kQuietBeforeWarmUp;
        if (!quiet && now - watch->loaded < kLatestWarmUp) return G_SOURCE_CONTINUE;
        if (a->renderer) a->renderer->warm_up();
        return G_SOURCE_REMOVE;
      },
      new Watch{app, std::chrono::steady_clock::now()}, [](gpointer data) { delete static_cast<Watch*>(data); });
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* app = static_cast<App*>(data);
  // Later loads, such as the reload after a crashed web process, must not start a second timer or
  // report the probes again.
  if (event == WEBKIT_LOAD_FINISHED && !app->loaded_once) {
    app->loaded_once = true;
    warm_up_when_quiet(app);
    const AppOptions& options = app->core.options();
    if (options.probes.on_page_loaded) options.probes.on_page_loaded();
    // The ready probe needs both its script and its callback; with only one of them set it is
    // skipped.
    if (!options.probes.ready_probe.empty() && options.probes.on_ready)
      when_page_shows(app->view, options.probes.ready_probe, options.probes.on_ready);
  }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
#ifdef NDEBUG
  return TRUE;  // no "Inspect Element" or "Reload" in a shop's till
#else
  return FALSE;
#endif
}

using ApplicationInfoPtr = Owned<WebKitApplicationInfo, webkit_application_info_unref>;

WebKitWebView* create_web_view(App* app) {
  std::filesystem::path data = platform::config_dir() / "webview";
  std::filesystem::path cache = platform::cache_dir() / "webview";
  // The view keeps its own references to the context, content manager and
  // settings; those made here go when this function returns.
  GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  GObjectPtr<WebKitWebContext> web_context(webkit_web_context_new_with_website_data_manager(manager.get()));
  webkit_web_context_set_cache_model(web_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Has to be in place before create_main_window loads the start address, or pages of this scheme
  // would have no handler.
  webkit_web_context_register_uri_scheme(web_context.get(), kAssetScheme, serve_asset, app, nullptr);

  if (app->core.options().automation) {
    webkit_web_context_set_automation_allowed(web_context.get(), TRUE);
    g_signal_connect(web_context.get(), "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                       ApplicationInfoPtr info(webkit_application_info_new());
                       webkit_application_info_set_name(info.get(), identity::kProductName);
                       webkit_automation_session_set_application_info(session, info.get());
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                                          // Hands the automation session the app's existing view
                                          // instead of a new one. The view is looked up when the
                                          // session asks, because app->view is still unset while
                                          // this handler is being connected.
                                          return static_cast<App*>(d)->view;
                                        }),
                                        data);
                     }),
                     app);
  }

  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  // Injected at document start, so the bridge exists before the page's own scripts run. Only the
  // top frame gets it; embedded frames do not.
  Owned<WebKitUserScript, webkit_user_script_unref> script(
      webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content.get(), script.get());
  // Connected before the handler is registered, so no message can arrive while nobody listens.
  g_signal_connect(content.get(), "script-message-with-reply-received::sarivo", G_CALLBACK(on_bridge_message), app);
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), kHandlerName, nullptr);

  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
#ifndef NDEBUG
  webkit_settings_set_enable_developer_extras(settings.get(), TRUE);
#endif
  webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), FALSE);
  apply_drawing(settings.get());
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  // Without media streams the page could not ask for a camera at all. Whether a request is granted
  // is still decided in on_permission_request.
  webkit_settings_set_enable_media_stream(settings.get(), TRUE);
  // A test's fake camera never replaces a cashier's real one.
  webkit_settings_set_enable_mock_capture_devices(settings.get(),
                                                  app->core.options().automation && app->core.options().mock_camera);

  // A floating reference: the window sinks it when the view is added to it.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", web_context.get(), "user-content-manager", content.get(), "settings",
      settings.get(), "is-controlled-by-automation", app->core.options().automation ? TRUE : FALSE, nullptr));

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), app);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), app);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), app);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), app);
  // A crashed web process would leave the till blank: start the page again.
  g_signal_connect(
      view, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason, gpointer) { webkit_web_view_reload(v); }),
      nullptr);
  // window.close() from the page, or an automation session ending.
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                     auto* a = static_cast<App*>(data);
                     // Destroying the window runs the "destroy" handler from create_main_window,
                     // which clears both pointers. A second "close" then finds no window and does
                     // nothing.
                     if (a->window != nullptr) gtk_widget_destroy(GTK_WIDGET(a->window));
                   }),
                   app);
  return view;
}

// --- window ---------------------------------------------------------------

Result<void> place_window(App* app) {
  // Measures the monitor and window in GTK's logical pixels, lets place_main_window decide in
  // physical ones, and converts the answer back. The window must already be shown, since it has no
  // GdkWindow before it is realized.
  GtkWidget* widget = GTK_WIDGET(app->window);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  if (gdk_window == nullptr) return Failure{"the main window has no surface"};
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk_window);
  if (monitor == nullptr) return {};  // no monitor: leave the window where the system put it

  // GTK 3 works in logical pixels with an integer scale: physical = logical * s.
  int s = std::max(gdk_monitor_get_scale_factor(monitor), 1);
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  GdkRectangle frame{};
  // The frame includes the system's title bar and borders where they are known, while
  // gtk_window_get_size gives the inside only. The placement needs both to tell how much room the
  // decoration takes.
  gdk_window_get_frame_extents(gdk_window, &frame);
  int inner_w = 0, inner_h = 0;
  gtk_window_get_size(app->window, &inner_w, &inner_h);
  if (area.width <= 0 || area.height <= 0 || frame.width <= 0 || inner_w <= 0) {
    return Failure{"cannot read the window or monitor size"};
  }
  auto phys = [s](int logical) {
    // Negative values become 0 before the unsigned cast. At scale 2 a work area of 1920 x 1080 is
    // passed on as 3840 x 2160.
    return static_cast<std::uint32_t>(std::max(logical, 0)) * static_cast<std::uint32_t>(s);
  };
  Placement p = place_main_window(WorkArea{area.x * s, area.y * s, phys(area.width), phys(area.height)}, s,
                                  WindowSizes{phys(frame.width), phys(frame.height), phys(inner_w), phys(inner_h)});
  // At scale 2 an inner width of 2200 becomes 1100, and an odd 1101 is cut to 550. GTK accepts
  // only sizes above zero, hence the lower limit of 1.
  gtk_window_resize(app->window, std::max<int>(static_cast<int>(p.inner_width / static_cast<std::uint32_t>(s)), 1),
                    std::max<int>(static_cast<int>(p.inner_height / static_cast<std::uint32_t>(s)), 1));
  gtk_window_move(app->window, p.x / s, p.y / s);
  return {};
}

void bring_forward(App* app) {
  // The window may have been destroyed already. Otherwise the three calls cover a hidden window, a
  // minimized one and one behind others, in that order.
  if (app->window == nullptr) return;
  gtk_widget_show(GTK_WIDGET(app->window));
  gtk_window_deiconify(app->window);
  gtk_window_present(app->window);
}

// Builds the window in an order that matters: the core starts before the view whose callbacks use
// it, the window is shown before it is placed, and the page loads last.
void create_main_window(App* app) {
  GtkWidget* window = gtk_application_window_new(app->gtk_app);
  app->window = GTK_WINDOW(window);
  gtk_widget_set_name(window, "main");
  gtk_window_set_title(app->window, identity::kProductName);
  gtk_window_set_role(app->window, "main");
  gtk_window_set_default_size(app->window, kInitialWidth, kInitialHeight);
  gtk_window_set_position(app->window, GTK_WIN_POS_CENTER);
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(app->window, nullptr, &hints, GDK_HINT_MIN_SIZE);

  app->window_ops = std::make_unique<GtkWindowOps>(app->window);
  app->renderer = std::make_unique<DeferredReceiptRenderer>();
  // The core gets plain pointers to the window operations and the renderer; App keeps owning both.
  // A script that runs while there is no view is dropped by run_page_script.
  app->core.start(
      app->window_ops.get(), [app](const std::string& script) { run_page_script(app, script); }, app->renderer.get());

  app->view = create_web_view(app);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(app->view));
  // Clearing the pointers lets late scripts and bridge messages see that the view is gone. Once
  // its last window is removed, GtkApplication leaves the main loop unless something else holds
  // it, and run_app goes on to stop the core.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<App*>(data)->view = nullptr;
                     static_cast<App*>(data)->window = nullptr;
                   }),
                   app);
  // Showing realizes the widgets, which creates the GdkWindow that place_window needs.
  gtk_widget_show_all(window);

  // Setup step: scheme registration, then placement; either failing is fatal.
  if (auto registered = platform::register_url_scheme(identity::kUrlScheme, platform::executable_path()); !registered) {
    fatal(registered.error());
  }
  if (auto placed = place_window(app); !placed) fatal(placed.error());

  // By now the asset scheme, the bridge script and the signal handlers are attached, so the first
  // page gets them from its first request on.
  webkit_web_view_load_uri(app->view, app->core.start_url().c_str());
  gtk_widget_grab_focus(GTK_WIDGET(app->view));
}

// Runs in the primary instance for its own start and for each later one that is forwarded to it.
// The window pointer tells the two apart, and the 0 becomes the exit status of the process that
// asked.
int on_command_line(GApplication*, GApplicationCommandLine*, gpointer data) {
  auto* app = static_cast<App*>(data);
  if (app->window == nullptr) {
    create_main_window(app);
  } else {
    // A later start (or a sarivopos: link): only bring the window forward;
    // nothing of its command line reaches the page.
    bring_forward(app);
  }
  return 0;
}

}  // namespace

int run_app(int argc, char** argv, AppOptions options) {
  // The options are moved into the core here, so everything below must read them through
  // core.options() and not from the parameter.
  AppCore core(std::move(options), {argv, argv + argc}, run_on_main);
  App app(core);

  g_set_prgname(identity::kIdentifier);
  g_set_application_name(identity::kProductName);

  // Handling the command line sends later starts to on_command_line in the running instance. Under
  // automation the app is not unique, so a test gets a process of its own even while another
  // instance is open.
  auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE |
                                              (core.options().automation ? G_APPLICATION_NON_UNIQUE : 0));
  GObjectPtr<GtkApplication> gtk_app(gtk_application_new(identity::kIdentifier, flags));
  app.gtk_app = gtk_app.get();
  g_signal_connect(app.gtk_app, "command-line", G_CALLBACK(on_command_line), &app);

  // Single instance: registering either makes us the primary or finds one.
  GErrorPtr error;
  if (!g_application_register(G_APPLICATION(app.gtk_app), nullptr, out(error))) {
    fatal(error ? error->message : "cannot register the application");
  }
  // In a second process this forwards the command line to the primary and returns the status from
  // there. No window is made and core.start() does not run, so core.stop() must also work on a
  // core that was not started.
  int status = g_application_run(G_APPLICATION(app.gtk_app), argc, argv);
  core.stop();
  return status;
}

}  // namespace sarivo
