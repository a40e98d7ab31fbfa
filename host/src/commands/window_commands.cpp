#include <cmath>

#include "bridge/host_context.h"
#include "commands/commands.h"
#include "services/window_ops.h"

namespace sarivo {

namespace {

// Logical sizes must be finite and positive; GTK takes whole pixels.
bool valid_length(const Json& v) {
  double d = v.get<double>();
  return std::isfinite(d) && d >= 1 && d <= 1e6;
}

CommandResult sized(const Json& a, void (WindowOps::*op)(double, double), WindowOps& window) {
  if (!valid_length(a["width"]) || !valid_length(a["height"])) {
    return CommandResult::failure("invalid window size");
  }
  (window.*op)(a["width"].get<double>(), a["height"].get<double>());
  return CommandResult::success();
}

Command window_command(std::string name, std::vector<ArgSpec> args,
                       std::function<CommandResult(const Json&, WindowOps&)> run) {
  return Command{std::move(name), std::move(args), Exec::MainLoop,
                 [run = std::move(run)](const Json& a, HostContext& ctx) { return run(a, *ctx.window); },
                 /*window_only=*/true};
}

}  // namespace

void add_window_commands(CommandTable& table) {
  const std::vector<ArgSpec> size_args{{"width", ArgType::Number}, {"height", ArgType::Number}};
  table.add(window_command("window_inner_size", {}, [](const Json&, WindowOps& w) {
    PhysicalSize s = w.inner_size();
    return CommandResult::success({{"width", s.width}, {"height", s.height}});
  }));
  table.add(window_command("window_scale_factor", {},
                           [](const Json&, WindowOps& w) { return CommandResult::success(w.scale_factor()); }));
  table.add(window_command("window_set_size", size_args,
                           [](const Json& a, WindowOps& w) { return sized(a, &WindowOps::set_size, w); }));
  table.add(window_command("window_set_min_size", size_args,
                           [](const Json& a, WindowOps& w) { return sized(a, &WindowOps::set_min_size, w); }));
  table.add(window_command("window_is_maximized", {},
                           [](const Json&, WindowOps& w) { return CommandResult::success(w.is_maximized()); }));
  table.add(window_command("window_unmaximize", {}, [](const Json&, WindowOps& w) {
    w.unmaximize();
    return CommandResult::success();
  }));
  table.add(
      window_command("window_set_fullscreen", {{"fullscreen", ArgType::Boolean}}, [](const Json& a, WindowOps& w) {
        w.set_fullscreen(a["fullscreen"].get<bool>());
        return CommandResult::success();
      }));
}

}  // namespace sarivo
