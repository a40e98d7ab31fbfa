#include "bridge/host_context.h"
#include "commands/commands.h"
#include "services/base64.h"
#include "services/printer.h"
#include "services/receipt_picture.h"
#include "services/receipt_raster.h"

namespace sarivo {

namespace {

// The client gives up after 12 s too; the host's own deadline frees the worker.
constexpr int kRenderTimeoutMs = 12000;

CommandResult delivered(const std::string& printer, std::string_view bytes) {
  if (auto sent = send_to_printer(printer, bytes); !sent) return sent.failure();
  return CommandResult::success();
}

CommandResult print_receipt(const Json& args, HostContext&) {
  const std::string& content = args["content"].get_ref<const std::string&>();
  std::string bytes;
  bytes.reserve(kInitialise.size() + content.size() + kFeedAndCut.size());
  bytes.append(kInitialise).append(content).append(kFeedAndCut);
  return delivered(args["printer"].get<std::string>(), bytes);
}

CommandResult print_receipt_image(const Json& args, HostContext&) {
  auto job = receipt_image_job(args["dataBase64"].get_ref<const std::string&>());
  if (!job) return job.failure();
  return delivered(args["printer"].get<std::string>(), job.value());
}

// The receipt's HTML laid out at the roll's dot width and drawn on white at
// scale 1; answered as base64 of a grey PNG.
CommandResult render_receipt_picture(const Json& args, HostContext& ctx) {
  if (ctx.renderer == nullptr) return CommandResult::failure("Render gambar struk tidak tersedia.");
  const std::string& html = args["html"].get_ref<const std::string&>();
  if (html.size() > kMaxReceiptHtml) return CommandResult::failure("HTML struk terlalu besar.");
  long long width = args["width"].get<long long>();
  if (width < 1 || width > static_cast<long long>(kMaxReceiptWidth)) {
    return CommandResult::failure("Lebar struk tidak didukung: " + std::to_string(width) + ".");
  }
  auto rendered = ctx.renderer->render(html, static_cast<int>(width), kRenderTimeoutMs);
  if (!rendered) return rendered.failure();
  auto png = encode_grey_png(rendered.value());
  if (!png) return png.failure();
  return CommandResult::success(base64_encode(png.value()));
}

}  // namespace

void add_print_commands(CommandTable& table) {
  // Sockets and the spooler can block: all of these run off the UI loop.
  table.add({"list_printers", {}, Exec::Worker, [](const Json&, HostContext&) {
               return CommandResult::success(list_printers());
             }});
  table.add(
      {"print_receipt", {{"printer", ArgType::String}, {"content", ArgType::String}}, Exec::Worker, print_receipt});
  table.add({"open_cash_drawer", {{"printer", ArgType::String}}, Exec::Worker, [](const Json& a, HostContext&) {
               return delivered(a["printer"].get<std::string>(), kDrawerPulse);
             }});
  table.add({"print_receipt_image",
             {{"printer", ArgType::String}, {"dataBase64", ArgType::String}},
             Exec::Worker,
             print_receipt_image});
  table.add({"render_receipt_picture",
             {{"html", ArgType::String}, {"width", ArgType::Integer}},
             Exec::Worker,
             render_receipt_picture,
             /*window_only=*/true});
}

}  // namespace sarivo
