#pragma once

#include <memory>

#include "services/receipt_picture.h"

namespace sarivo {

// The platform's receipt renderer (a hidden web view). Make it and ask it
// from any thread once the toolkit is initialised: its web view lives on the
// UI loop and warms up there in the background. Destroy it on the UI loop.
std::unique_ptr<ReceiptRenderer> make_receipt_renderer();

}  // namespace sarivo
