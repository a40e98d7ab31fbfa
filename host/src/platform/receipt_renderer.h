#pragma once

#include <memory>
#include <string>

#include "common/result.h"
#include "services/receipt_picture.h"

namespace sarivo {

// Renders a receipt's HTML at a fixed width, scale 1, on white. The window
// host provides one (it needs a web engine); the headless runner has none.
class ReceiptRenderer {
 public:
  virtual ~ReceiptRenderer() = default;
  // Safe to call from any thread but the UI loop; waits at most `timeout_ms`.
  virtual Result<ReceiptPicture> render(const std::string& html, int width, int timeout_ms) = 0;
};

// The platform's receipt renderer (a hidden web view). Make it and ask it
// from any thread once the toolkit is initialised: its web view lives on the
// UI loop and warms up there in the background. Destroy it on the UI loop.
std::unique_ptr<ReceiptRenderer> make_receipt_renderer();

}  // namespace sarivo
