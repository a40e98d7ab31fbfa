#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace sarivo {

// Benchmarks: calls `done` once the script expression `condition` is true in
// the view's page, checked now and after each change of its document (the
// moment the page commits it, not at the next poll). Call after the page's
// first load has started; `done` runs on the UI loop.
void when_page_shows(WebKitWebView* view, const std::string& condition, std::function<void()> done);

}  // namespace sarivo
