/*
 * Chooses GPU or CPU drawing from an override or the device nodes, and turns WebKit's hardware
 * acceleration off for CPU. The choice is made once per process.
 */
#include "platform/linux/drawing.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace sarivo {

// Other override values fall through to the scan. A missing or unreadable folder sets error, which
// ends the loop with cpu.
Drawing choose_drawing(std::string_view override_value, const std::filesystem::path& dri) {
  if (override_value == "gpu") return Drawing::gpu;
  if (override_value == "cpu") return Drawing::cpu;
  std::error_code error;
  for (std::filesystem::directory_iterator it(dri, error), end; !error && it != end; it.increment(error)) {
    // A node this user may not open is no GPU for this process.
    if (it->path().filename().string().starts_with("renderD") && access(it->path().c_str(), R_OK | W_OK) == 0) {
      return Drawing::gpu;
    }
  }
  return Drawing::cpu;
}

void apply_drawing(WebKitSettings* settings) {
  static const Drawing chosen = [] {
    const char* value = std::getenv("SARIVO_DRAWING");
    return choose_drawing(value == nullptr ? "" : value);
  }();
  if (chosen == Drawing::cpu) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

}  // namespace sarivo
