// Receipt pictures on Linux: a hidden WebKit view, warmed up at start, lays
// out the receipt's HTML and WebKit snapshots the whole document. The view's
// viewport is 1 px wide, so the document is as wide as the receipt says (its
// own width in px) and exactly as tall as its content; a snapshot that comes
// out wider anyway (a line that would not wrap, a scaled display) is scaled
// down to the roll's width, so nothing at its right edge is lost.
//
// The view never stays stuck: a job that outlives its deadline, a warm-up
// that fails and a web process that dies each drop the view, and the next
// job starts a fresh one.
//
// WebKit is only ever touched from the UI loop's own sources. WebKit takes the
// first thread that touches it as its main thread for the process's life; a
// call made on a worker (or on whichever thread happened to ask while nothing
// ran the loop) makes that worker WebKit's main thread, and the process later
// aborts when a web process's launch completes on the real one.
#include "platform/receipt_renderer.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/linux/glib_ptr.h"

namespace sarivo {

namespace {

// Queues `task` on the default main context, always: unlike
// g_main_context_invoke it never runs the task on the calling thread, even
// when no thread is iterating the loop at that moment (before the loop
// starts, after it ends). The task then waits for the UI loop.
void post_to_loop(std::function<void()> task) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// A warm-up that failed while jobs wait is tried again after this pause, as
// long as a job still waits (each job's deadline bounds the retries).
constexpr guint kWarmRetryMs = 250;

const char* const kTimedOut = "Render gambar struk tidak selesai.";

// The receipt gets its own document: no scripts from markup, nothing loaded
// from anywhere (pictures only as data URLs), white page without margins.
std::string receipt_document(const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
         "img-src data:; font-src data:\">"
         "<style>html,body{margin:0;padding:0;background:#fff}body{width:max-content}</style></head><body>" +
         body + "</body></html>";
}

struct Job {
  std::string html;
  int width = 0;
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  bool abandoned = false;  // the caller stopped waiting
  bool retried = false;    // a web process already died under it once (UI loop only)
  Result<ReceiptPicture> result = Failure{""};
  guint deadline = 0;  // UI loop only
};

enum class Phase { Cold, Warming, Ready, Loading, Snapshotting };

// Everything below runs on the UI loop.
struct MainState {
  std::weak_ptr<MainState> self;  // for answers that may come after the renderer is gone
  // One context for the renderer's life: a dropped view takes only its web
  // process with it, not the context's network process and data store.
  GObjectPtr<WebKitWebContext> context;
  // The offscreen window owns the view (it sank the view's floating reference).
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  Phase phase = Phase::Cold;
  std::string load_error;  // from load-failed; load-changed FINISHED follows it
  GObjectPtr<GCancellable> snapshot_cancel;
  unsigned generation = 0;  // a snapshot answer from an earlier load is ignored
  std::deque<std::shared_ptr<Job>> queue;
  std::shared_ptr<Job> current;
  guint warm_retry = 0;
  guint next_soon = 0;
};

struct SnapshotTicket {
  std::weak_ptr<MainState> state;
  unsigned generation;
};

struct DeadlineTicket {
  std::weak_ptr<MainState> state;
  std::weak_ptr<Job> job;
};

void start_next(MainState* state);

// WebKit is not asked to load from inside its own signals and callbacks: the
// next load starts from the loop.
void schedule_next(MainState* state) {
  if (state->next_soon != 0) return;
  state->next_soon = g_idle_add(
      +[](gpointer data) -> gboolean {
        auto* state = static_cast<MainState*>(data);
        state->next_soon = 0;
        start_next(state);
        return G_SOURCE_REMOVE;
      },
      state);
}
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data);
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data);

void complete(const std::shared_ptr<Job>& job, Result<ReceiptPicture> result) {
  if (job->deadline != 0) {
    g_source_remove(job->deadline);
    job->deadline = 0;
  }
  std::lock_guard lock(job->mutex);
  if (job->done) return;
  job->result = std::move(result);
  job->done = true;
  job->done_cv.notify_all();
}

void ensure_view(MainState* state) {
  if (state->view != nullptr) return;
  if (!state->context) {
    state->context.reset(webkit_web_context_new_ephemeral());
    // Nothing is loaded twice: no memory cache worth keeping.
    webkit_web_context_set_cache_model(state->context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  }
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_javascript_markup(settings.get(), FALSE);
  webkit_settings_set_auto_load_images(settings.get(), TRUE);
  webkit_settings_set_enable_page_cache(settings.get(), FALSE);
  // Drawn without compositing: a full-document snapshot paints the document
  // itself either way, and without it the web process holds no GL buffers.
  webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  state->view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", state->context.get(), "settings", settings.get(), nullptr));
  state->window = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(state->window), 1, 1);
  gtk_container_add(GTK_CONTAINER(state->window), GTK_WIDGET(state->view));
  gtk_widget_show_all(state->window);
  g_signal_connect(state->view, "load-changed", G_CALLBACK(on_load_changed), state);
  g_signal_connect(state->view, "load-failed", G_CALLBACK(on_load_failed), state);
  g_signal_connect(state->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), state);
}

// Ends the view and its web process (a frozen one too); the next job makes a
// fresh one. Safe inside the view's own signals: the window goes on idle.
void drop_view(MainState* state, bool destroy_now = false) {
  ++state->generation;
  if (state->snapshot_cancel) {
    g_cancellable_cancel(state->snapshot_cancel.get());
    state->snapshot_cancel.reset();
  }
  if (state->view != nullptr) {
    g_signal_handlers_disconnect_by_data(state->view, state);
    webkit_web_view_terminate_web_process(state->view);
    if (destroy_now) {
      gtk_widget_destroy(state->window);
    } else {
      g_idle_add(
          +[](gpointer window) -> gboolean {
            gtk_widget_destroy(GTK_WIDGET(window));
            return G_SOURCE_REMOVE;
          },
          state->window);
    }
  }
  state->view = nullptr;
  state->window = nullptr;
  state->phase = Phase::Cold;
  state->load_error.clear();
}

// What a receipt draws with: its font at its weights, digits and columns.
constexpr const char* kWarmSample =
    "<div style=\"width:640px;font-family:Arial,'Liberation Sans',sans-serif;font-size:20px;line-height:1.35\">"
    "<div style=\"font-weight:800;text-align:center;font-size:1.35em\">Toko 0123456789</div>"
    "<div style=\"display:grid;grid-template-columns:1fr auto auto;font-size:0.78em\"><span>1 PCS</span>"
    "<span>Rp 12.345</span><span style=\"font-weight:700\">Rp 67.890</span></div>"
    "<div style=\"font-weight:900\">GRAND TOTAL</div><div style=\"font-size:0.67em\">abcdefghijklmnopqrstuvwxyz</div></div>";

void warm_up(MainState* state) {
  ensure_view(state);
  state->phase = Phase::Warming;
  state->load_error.clear();
  ++state->generation;
  webkit_web_view_load_html(state->view, receipt_document(kWarmSample).c_str(), "about:blank");
}

// The sample drawn once (its picture dropped): the first receipt finds the
// fonts loaded and the drawing path warm.
void on_warm_snapshot(GObject* source, GAsyncResult* res, gpointer data) {
  std::unique_ptr<SnapshotTicket> ticket(static_cast<SnapshotTicket*>(data));
  GErrorPtr error;
  Owned<cairo_surface_t, cairo_surface_destroy> dropped(
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, out(error)));
  std::shared_ptr<MainState> state = ticket->state.lock();
  if (!state || ticket->generation != state->generation || state->phase != Phase::Warming) return;
  state->phase = Phase::Ready;
  schedule_next(state.get());
}

void warm_up_failed(MainState* state) {
  drop_view(state);
  if (state->queue.empty() || state->warm_retry != 0) return;
  state->warm_retry = g_timeout_add(
      kWarmRetryMs,
      +[](gpointer data) -> gboolean {
        auto* state = static_cast<MainState*>(data);
        state->warm_retry = 0;
        start_next(state);
        return G_SOURCE_REMOVE;
      },
      state);
}

// The current job is over, one way or the other; the view stays for the next
// unless the caller dropped it.
void finish(MainState* state, Result<ReceiptPicture> result) {
  std::shared_ptr<Job> job = std::move(state->current);
  state->current.reset();
  if (state->view != nullptr) state->phase = Phase::Ready;
  if (job) complete(job, std::move(result));
  schedule_next(state);
}

void start_next(MainState* state) {
  if (state->current || state->phase == Phase::Warming) return;
  while (!state->queue.empty()) {
    std::shared_ptr<Job>& head = state->queue.front();
    bool skip = false;
    {
      std::lock_guard lock(head->mutex);
      skip = head->done || head->abandoned;
    }
    if (!skip) break;
    complete(head, Failure{kTimedOut});
    state->queue.pop_front();
  }
  if (state->queue.empty()) return;
  if (state->phase == Phase::Cold) {
    if (state->warm_retry == 0) warm_up(state);
    return;
  }
  state->current = std::move(state->queue.front());
  state->queue.pop_front();
  state->phase = Phase::Loading;
  state->load_error.clear();
  ++state->generation;
  webkit_web_view_load_html(state->view, receipt_document(state->current->html).c_str(), "about:blank");
}

Result<ReceiptPicture> picture_of(cairo_surface_t* surface, int width) {
  // Snapshots come as ARGB32 image surfaces; anything else is drawn into one.
  cairo_surface_t* image = surface;
  Owned<cairo_surface_t, cairo_surface_destroy> converted;
  if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(Owned<cairo_t, cairo_destroy>(cairo_create(surface)).get(), &x1, &y1, &x2, &y2);
    converted.reset(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(x2 - x1), static_cast<int>(y2 - y1)));
    image = converted.get();
    Owned<cairo_t, cairo_destroy> cr(cairo_create(image));
    cairo_set_source_surface(cr.get(), surface, -x1, -y1);
    cairo_paint(cr.get());
  }
  cairo_surface_flush(image);
  const int source_width = cairo_image_surface_get_width(image);
  const int height = std::min(cairo_image_surface_get_height(image), rows_worth_fitting(source_width, width));
  const int stride = cairo_image_surface_get_stride(image);
  const std::uint8_t* pixels = cairo_image_surface_get_data(image);
  ReceiptPicture picture;
  if (pixels != nullptr && source_width > 0 && height > 0) {
    picture.width = source_width;
    picture.height = height;
    picture.grey.resize(static_cast<std::size_t>(source_width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
      bgra_to_grey(pixels + static_cast<std::ptrdiff_t>(y) * stride, source_width,
                   picture.grey.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(source_width));
    }
  }
  if (picture.grey.empty()) return Failure{"Gambar struk kosong."};
  return fit_to_width(std::move(picture), width);
}

void on_snapshot(GObject* source, GAsyncResult* res, gpointer data) {
  std::unique_ptr<SnapshotTicket> ticket(static_cast<SnapshotTicket*>(data));
  GErrorPtr error;
  Owned<cairo_surface_t, cairo_surface_destroy> surface(
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, out(error)));
  std::shared_ptr<MainState> state = ticket->state.lock();
  if (!state || ticket->generation != state->generation || state->phase != Phase::Snapshotting) return;
  state->snapshot_cancel.reset();
  if (!surface) {
    finish(state.get(),
           Failure{std::string("Render gambar struk gagal: ") + (error ? error->message : "tanpa keterangan")});
    return;
  }
  Result<ReceiptPicture> picture = picture_of(surface.get(), state->current->width);
  surface.reset();
  finish(state.get(), std::move(picture));
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* state = static_cast<MainState*>(data);
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (state->phase == Phase::Warming) {
    if (!state->load_error.empty()) {
      warm_up_failed(state);
      return;
    }
    webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 on_warm_snapshot, new SnapshotTicket{state->self, state->generation});
    return;
  }
  if (state->phase != Phase::Loading || !state->current) return;
  if (!state->load_error.empty()) {
    finish(state, Failure{"Render gambar struk gagal: " + state->load_error});
    return;
  }
  state->phase = Phase::Snapshotting;
  state->snapshot_cancel.reset(g_cancellable_new());
  webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               state->snapshot_cancel.get(), on_snapshot,
                               new SnapshotTicket{state->self, state->generation});
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
  auto* state = static_cast<MainState*>(data);
  if (state->phase == Phase::Warming || state->phase == Phase::Loading) {
    state->load_error = error != nullptr && error->message[0] != '\0' ? error->message : "tanpa keterangan";
  }
  return TRUE;
}

// A web process can die for reasons that have nothing to do with the receipt
// (killed, out of memory): its job is tried once more on a fresh one.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* state = static_cast<MainState*>(data);
  const Phase phase = state->phase;
  drop_view(state);
  if (state->current && !state->current->retried) {
    state->current->retried = true;
    state->queue.push_front(std::move(state->current));
    state->current.reset();
    schedule_next(state);
  } else if (state->current) {
    const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "proses render berhenti mendadak."
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memori proses render habis."
                                                                           : "proses render dihentikan.";
    finish(state, Failure{std::string("Render gambar struk gagal: ") + why});
  } else if (phase == Phase::Warming) {
    warm_up_failed(state);
  }
}

// At a job's deadline: a job still loading or waiting for a warm-up that
// never finished takes the view down with it, so the next job starts afresh.
gboolean on_deadline(gpointer data) {
  auto* ticket = static_cast<DeadlineTicket*>(data);
  std::shared_ptr<MainState> state = ticket->state.lock();
  std::shared_ptr<Job> job = ticket->job.lock();
  if (!state || !job) return G_SOURCE_REMOVE;
  job->deadline = 0;  // this source ends on return
  if (state->current == job) {
    drop_view(state.get());
    finish(state.get(), Failure{kTimedOut});
    return G_SOURCE_REMOVE;
  }
  auto queued = std::find(state->queue.begin(), state->queue.end(), job);
  if (queued != state->queue.end()) {
    const bool stuck_warming = queued == state->queue.begin() && state->phase == Phase::Warming;
    state->queue.erase(queued);
    complete(job, Failure{kTimedOut});
    if (stuck_warming) drop_view(state.get());
    start_next(state.get());
  }
  return G_SOURCE_REMOVE;
}

class WebKitReceiptRenderer final : public ReceiptRenderer {
 public:
  // On any thread: the view starts its web process as soon as the UI loop
  // runs, so the first receipt does not pay for it.
  WebKitReceiptRenderer() : state_(std::make_shared<MainState>()) {
    state_->self = state_;
    post_to_loop([weak = std::weak_ptr<MainState>(state_)] {
      std::shared_ptr<MainState> state = weak.lock();
      if (state && state->phase == Phase::Cold && state->view == nullptr && state->warm_retry == 0) {
        warm_up(state.get());
      }
    });
  }

  // On the UI loop. Callers still waiting are answered.
  ~WebKitReceiptRenderer() override {
    MainState* state = state_.get();
    if (state->warm_retry != 0) g_source_remove(state->warm_retry);
    if (state->next_soon != 0) g_source_remove(state->next_soon);
    state->warm_retry = state->next_soon = 0;
    if (state->current) complete(state->current, Failure{"Render gambar struk tidak tersedia."});
    for (const auto& job : state->queue) complete(job, Failure{"Render gambar struk tidak tersedia."});
    state->current.reset();
    state->queue.clear();
    drop_view(state, /*destroy_now=*/true);
    state->context.reset();  // after its last view
  }

  Result<ReceiptPicture> render(const std::string& html, int width, int timeout_ms) override {
    auto job = std::make_shared<Job>();
    job->html = html;
    job->width = width;
    std::weak_ptr<MainState> weak = state_;
    post_to_loop([weak, job, timeout_ms] {
      std::shared_ptr<MainState> state = weak.lock();
      if (!state) return;
      job->deadline = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(std::max(timeout_ms, 1)), on_deadline,
                                         new DeadlineTicket{weak, job},
                                         [](gpointer data) { delete static_cast<DeadlineTicket*>(data); });
      state->queue.push_back(job);
      start_next(state.get());
    });
    std::unique_lock lock(job->mutex);
    if (!job->done_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return job->done; })) {
      job->abandoned = true;
      return Failure{kTimedOut};
    }
    return std::move(job->result);
  }

 private:
  std::shared_ptr<MainState> state_;
};

}  // namespace

std::unique_ptr<ReceiptRenderer> make_receipt_renderer() { return std::make_unique<WebKitReceiptRenderer>(); }

}  // namespace sarivo
