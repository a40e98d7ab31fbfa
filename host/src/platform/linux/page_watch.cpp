/*
 * Waits inside the page for a script condition, then calls back into the host. The injected async
 * function resolves at the first document change that satisfies the condition, and its completion
 * runs the callback.
 */
#include "platform/linux/page_watch.h"

#include <memory>

#include "platform/linux/glib_ptr.h"

namespace sarivo {

// The condition is pasted in as source, so it must be one expression. One that throws, say on an
// element not there yet, counts as false.
void when_page_shows(WebKitWebView* view, const std::string& condition, std::function<void()> done) {
  // The page answers when the condition holds; a mutation observer sees the
  // DOM change in the same task that made it.
  const std::string body =
      "const holds = () => { try { return !!(" + condition +
      "); } catch { return false; } };\n"
      "if (holds()) return true;\n"
      "return await new Promise((resolve) => {\n"
      "  new MutationObserver((_, observer) => {\n"
      "    if (holds()) { observer.disconnect(); resolve(true); }\n"
      "  }).observe(document, { childList: true, subtree: true, attributes: true });\n"
      "});";
  auto* callback = new std::function<void()>(std::move(done));
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the boxed callback, so it is freed on both paths.
        std::unique_ptr<std::function<void()>> call(static_cast<std::function<void()>*>(data));
        GErrorPtr error;
        GObjectPtr<JSCValue> value(
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, out(error)));
        // On failure done is not called.
        if (error) {
          g_printerr("page watch failed: %s\n", error->message);
          return;
        }
        (*call)();
      },
      callback);
}

}  // namespace sarivo
