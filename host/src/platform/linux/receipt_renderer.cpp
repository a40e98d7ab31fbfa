// Receipt pictures on Linux: a hidden WebKit view, warmed up at start, lays
// out the receipt's HTML and WebKit snapshots the whole document. The view's
// viewport is 1 px wide, so the document is exactly as wide as the receipt
// says (its own width in px) and exactly as tall as its content.
#include "platform/receipt_renderer.h"

#include "platform/linux/main_loop.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace sarivo {

namespace {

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
  bool abandoned = false;
  Result<ReceiptPicture> result = Failure{""};
};

class WebKitReceiptRenderer;

struct MainState {
  WebKitReceiptRenderer* owner = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::deque<std::shared_ptr<Job>> queue;
  std::shared_ptr<Job> current;
  bool warm = false;
};

void finish(MainState* state, Result<ReceiptPicture> result);
void start_next(MainState* state);

void on_snapshot(GObject* source, GAsyncResult* res, gpointer data) {
  auto* state = static_cast<MainState*>(data);
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, &error);
  if (surface == nullptr) {
    std::string message = std::string("Render gambar struk gagal: ") + (error ? error->message : "tanpa keterangan");
    if (error) g_error_free(error);
    finish(state, Failure{message});
    return;
  }
  // Snapshots come as ARGB32 image surfaces; anything else is drawn into one.
  cairo_surface_t* image = surface;
  if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_t* probe = cairo_create(surface);
    cairo_clip_extents(probe, &x1, &y1, &x2, &y2);
    cairo_destroy(probe);
    image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(x2 - x1), static_cast<int>(y2 - y1));
    cairo_t* cr = cairo_create(image);
    cairo_set_source_surface(cr, surface, -x1, -y1);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  cairo_surface_flush(image);
  int width = cairo_image_surface_get_width(image);
  int height = std::min(cairo_image_surface_get_height(image), static_cast<int>(kMaxReceiptHeight));
  int stride = cairo_image_surface_get_stride(image);
  const std::uint8_t* pixels = cairo_image_surface_get_data(image);
  ReceiptPicture picture;
  if (pixels != nullptr && width > 0 && height > 0) {
    picture.width = width;
    picture.height = height;
    picture.grey.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
      bgra_to_grey(pixels + static_cast<std::ptrdiff_t>(y) * stride, width,
                   picture.grey.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
    }
  }
  if (image != surface) cairo_surface_destroy(image);
  cairo_surface_destroy(surface);
  if (picture.grey.empty()) {
    finish(state, Failure{"Gambar struk kosong."});
  } else {
    finish(state, std::move(picture));
  }
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* state = static_cast<MainState*>(data);
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (!state->warm) {
    state->warm = true;
    start_next(state);
    return;
  }
  if (!state->current) return;
  webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                               on_snapshot, state);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
  auto* state = static_cast<MainState*>(data);
  if (state->current) finish(state, Failure{std::string("Render gambar struk gagal: ") + error->message});
  return TRUE;
}

void start_next(MainState* state) {
  if (!state->warm || state->current) return;
  while (!state->queue.empty()) {
    std::shared_ptr<Job> job = std::move(state->queue.front());
    state->queue.pop_front();
    {
      std::lock_guard lock(job->mutex);
      if (job->abandoned) continue;
    }
    state->current = job;
    webkit_web_view_load_html(state->view, receipt_document(job->html).c_str(), "about:blank");
    return;
  }
}

void finish(MainState* state, Result<ReceiptPicture> result) {
  std::shared_ptr<Job> job = std::move(state->current);
  state->current.reset();
  if (job) {
    std::lock_guard lock(job->mutex);
    job->result = std::move(result);
    job->done = true;
    job->done_cv.notify_all();
  }
  start_next(state);
}

class WebKitReceiptRenderer final : public ReceiptRenderer {
 public:
  // On the UI loop: the view starts its web process now, so the first
  // receipt does not pay for it.
  WebKitReceiptRenderer() : state_(std::make_unique<MainState>()) {
    state_->owner = this;
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript_markup(settings, FALSE);
    webkit_settings_set_auto_load_images(settings, TRUE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    state_->view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
    g_object_unref(settings);
    g_object_unref(context);
    state_->window = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(state_->window), 1, 1);
    gtk_container_add(GTK_CONTAINER(state_->window), GTK_WIDGET(state_->view));
    gtk_widget_show_all(state_->window);
    g_signal_connect(state_->view, "load-changed", G_CALLBACK(on_load_changed), state_.get());
    g_signal_connect(state_->view, "load-failed", G_CALLBACK(on_load_failed), state_.get());
    webkit_web_view_load_html(state_->view, receipt_document("").c_str(), "about:blank");
  }

  ~WebKitReceiptRenderer() override {
    if (state_->window) gtk_widget_destroy(state_->window);
  }

  Result<ReceiptPicture> render(const std::string& html, int width, int timeout_ms) override {
    (void)width;  // the receipt's own markup fixes its width
    auto job = std::make_shared<Job>();
    job->html = html;
    job->width = width;
    MainState* state = state_.get();
    run_on_main([state, job] {
      state->queue.push_back(job);
      start_next(state);
    });
    std::unique_lock lock(job->mutex);
    if (!job->done_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return job->done; })) {
      job->abandoned = true;
      return Failure{"Render gambar struk tidak selesai."};
    }
    if (job->result && job->result.value().width != width) {
      return Failure{"Lebar gambar struk " + std::to_string(job->result.value().width) + " px, bukan " +
                     std::to_string(width) + " px."};
    }
    return std::move(job->result);
  }

 private:
  std::unique_ptr<MainState> state_;
};

}  // namespace

std::unique_ptr<ReceiptRenderer> make_receipt_renderer() { return std::make_unique<WebKitReceiptRenderer>(); }

}  // namespace sarivo
