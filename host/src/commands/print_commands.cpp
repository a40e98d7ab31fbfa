/*
 * Turns the page's print calls into byte jobs for a named printer, and renders receipt HTML into a
 * picture that goes back to the page. The text, picture and cash drawer commands differ only in
 * how they obtain their bytes; each ends in delivered, which makes the single send. Rendering
 * prints nothing: its answer is base64 text. The handlers keep no state between calls, and the
 * renderer comes from the host context, where it may be null.
 */
#include "bridge/host_context.h"
#include "commands/commands.h"
#include "platform/receipt_renderer.h"
#include "services/base64.h"
#include "services/printer.h"
#include "services/receipt_picture.h"
#include "services/receipt_raster.h"

namespace sarivo {

namespace {

// The client gives up after 12 s too; the host's own deadline frees the worker.
constexpr int kRenderTimeoutMs = 12000;

struct Printer {
  std::string printer;
  static auto fields() { return std::tuple{field("printer", &Printer::printer)}; }
};

struct TextReceipt {
  std::string printer;
  std::string content;
  static auto fields() {
    return std::tuple{field("printer", &TextReceipt::printer), field("content", &TextReceipt::content)};
  }
};

struct PictureReceipt {
  std::string printer;
  std::string data_base64;
  static auto fields() {
    return std::tuple{field("printer", &PictureReceipt::printer), field("dataBase64", &PictureReceipt::data_base64)};
  }
};

struct ReceiptHtml {
  std::string html;
  long long width = 0;
  static auto fields() { return std::tuple{field("html", &ReceiptHtml::html), field("width", &ReceiptHtml::width)}; }
};

// A successful send is answered without a value, so the page learns only that it succeeded; a
// failed send is passed on as it is.
CommandResult delivered(const std::string& printer, std::string_view bytes) {
  if (auto sent = send_to_printer(printer, bytes); !sent) return sent.failure();
  return CommandResult::success();
}

CommandResult print_receipt(const TextReceipt& a, HostContext&) {
  std::string bytes;
  bytes.reserve(kInitialise.size() + a.content.size() + kFeedAndCut.size());
  // The content goes in byte for byte, with no conversion here, and an empty content still sends
  // the opening and closing sequences.
  bytes.append(kInitialise).append(a.content).append(kFeedAndCut);
  return delivered(a.printer, bytes);
}

CommandResult print_receipt_image(const PictureReceipt& a, HostContext&) {
  // The whole job is built before the send, so a picture that cannot be turned into one sends
  // nothing to the printer.
  auto job = receipt_image_job(a.data_base64);
  if (!job) return job.failure();
  return delivered(a.printer, job.value());
}

// The receipt's HTML laid out at the roll's dot width and drawn on white at
// scale 1; answered as base64 of a grey PNG.
CommandResult render_receipt_picture(const ReceiptHtml& a, HostContext& ctx) {
  // This must stay ahead of the render call, which dereferences the pointer.
  if (ctx.renderer == nullptr) return CommandResult::failure("Render gambar struk tidak tersedia.");
  if (a.html.size() > kMaxReceiptHtml) return CommandResult::failure("HTML struk terlalu besar.");
  const long long width = a.width;
  // Checked as long long, before the cast to int below: 4294967297 would otherwise wrap to 1 and
  // pass as a valid width.
  if (width < 1 || width > static_cast<long long>(kMaxReceiptWidth)) {
    return CommandResult::failure("Lebar struk tidak didukung: " + std::to_string(width) + ".");
  }
  auto rendered = ctx.renderer->render(a.html, static_cast<int>(width), kRenderTimeoutMs);
  if (!rendered) return rendered.failure();
  auto png = encode_grey_png(rendered.value());
  if (!png) return png.failure();
  return CommandResult::success(base64_encode(png.value()));
}

}  // namespace

void add_print_commands(CommandTable& table) {
  // Sockets and the spooler can block: all of these run off the UI loop.
  table.add(command<NoArgs>("list_printers", Exec::Worker,
                            [](const NoArgs&, HostContext&) { return CommandResult::success(list_printers()); }));
  table.add(command<TextReceipt>("print_receipt", Exec::Worker, print_receipt));
  table.add(command<Printer>("open_cash_drawer", Exec::Worker,
                             [](const Printer& a, HostContext&) { return delivered(a.printer, kDrawerPulse); }));
  table.add(command<PictureReceipt>("print_receipt_image", Exec::Worker, print_receipt_image));
  table.add(command<ReceiptHtml>("render_receipt_picture", Exec::Worker, render_receipt_picture, /*window_only=*/true));
}

}  // namespace sarivo
