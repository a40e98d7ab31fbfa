#pragma once

#include <memory>

#include "services/receipt_picture.h"

namespace sarivo {

// The platform's receipt renderer (a hidden web view). Create it on the UI
// loop once the toolkit runs; it warms up in the background.
std::unique_ptr<ReceiptRenderer> make_receipt_renderer();

}  // namespace sarivo
