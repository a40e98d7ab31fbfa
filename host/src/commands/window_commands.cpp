/*
 * Registers the commands by which the page reads and changes the host window. Each entry pairs a
 * command name with a small lambda, which window_command wraps so that it runs on the main loop
 * with the context's window. Queries answer with a JSON value, changes with a null one. Both size
 * setters go through one shared check, so a bad size fails before the window is touched.
 */
#include <cmath>

#include "bridge/host_context.h"
#include "commands/commands.h"
#include "platform/window_ops.h"

namespace sarivo {

namespace {

// The defaults of 0 lie below the minimum valid_length takes, so a size left at them is refused
// rather than applied.
struct Size {
  double width = 0;
  double height = 0;
  static auto fields() { return std::tuple{field("width", &Size::width), field("height", &Size::height)}; }
};

struct FullScreen {
  bool fullscreen = false;
  static auto fields() { return std::tuple{field("fullscreen", &FullScreen::fullscreen)}; }
};

// Logical sizes must be finite and positive; GTK takes whole pixels.
bool valid_length(double d) { return std::isfinite(d) && d >= 1 && d <= 1e6; }

// Takes the setter as a member pointer, so that both size commands share the check. Both lengths
// must pass first: 800 by 0.5 fails on the height and op is not called.
CommandResult sized(const Size& a, void (WindowOps::*op)(double, double), WindowOps& window) {
  if (!valid_length(a.width) || !valid_length(a.height)) return CommandResult::failure("invalid window size");
  (window.*op)(a.width, a.height);
  return CommandResult::success();
}

// Window commands run on the UI loop and exist only in the window host.
template <typename Record>
Command window_command(std::string name, std::function<CommandResult(const Record&, WindowOps&)> run) {
  // The lambda dereferences ctx.window with no check of its own, so window_only must stay true for
  // these commands.
  return command<Record>(
      std::move(name), Exec::MainLoop,
      [run = std::move(run)](const Record& a, HostContext& ctx) { return run(a, *ctx.window); },
      /*window_only=*/true);
}

}  // namespace

void add_window_commands(CommandTable& table) {
  table.add(window_command<NoArgs>("window_inner_size", [](const NoArgs&, WindowOps& w) {
    PhysicalSize s = w.inner_size();
    return CommandResult::success({{"width", s.width}, {"height", s.height}});
  }));
  table.add(window_command<NoArgs>(
      "window_scale_factor", [](const NoArgs&, WindowOps& w) { return CommandResult::success(w.scale_factor()); }));
  table.add(window_command<Size>("window_set_size",
                                 [](const Size& a, WindowOps& w) { return sized(a, &WindowOps::set_size, w); }));
  table.add(window_command<Size>("window_set_min_size",
                                 [](const Size& a, WindowOps& w) { return sized(a, &WindowOps::set_min_size, w); }));
  table.add(window_command<NoArgs>(
      "window_is_maximized", [](const NoArgs&, WindowOps& w) { return CommandResult::success(w.is_maximized()); }));
  table.add(window_command<NoArgs>("window_unmaximize", [](const NoArgs&, WindowOps& w) {
    w.unmaximize();
    return CommandResult::success();
  }));
  table.add(window_command<FullScreen>("window_set_fullscreen", [](const FullScreen& a, WindowOps& w) {
    w.set_fullscreen(a.fullscreen);
    return CommandResult::success();
  }));
}

}  // namespace sarivo
