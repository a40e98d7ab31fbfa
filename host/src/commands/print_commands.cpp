#include "bridge/host_context.h"
#include "commands/commands.h"
#include "services/printer.h"
#include "services/receipt_raster.h"

namespace sarivo {

namespace {

CommandResult delivered(const std::string& printer, std::string_view bytes) {
  std::string error = send_to_printer(printer, bytes);
  return error.empty() ? CommandResult::success() : CommandResult::failure(error);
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
  if (auto* failure = std::get_if<RasterFailure>(&job)) return CommandResult::failure(failure->message);
  return delivered(args["printer"].get<std::string>(), std::get<std::string>(job));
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
}

}  // namespace sarivo
