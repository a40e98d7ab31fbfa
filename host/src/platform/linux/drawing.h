#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string_view>

namespace sarivo {

// How the web views draw. With a GPU, WebKit composites through it. Without
// one (no DRM render node), composited drawing runs through a software GL
// driver that redraws the whole window for every frame, tens of milliseconds
// on a shop's small PC; painting straight into the window is several times
// quicker there. SARIVO_DRAWING=gpu|cpu overrides the guess.
enum class Drawing { gpu, cpu };

// `override_value` is SARIVO_DRAWING (empty when unset); `dri` the folder of
// the DRM device nodes.
Drawing choose_drawing(std::string_view override_value, const std::filesystem::path& dri = "/dev/dri");

// Applies this machine's choice to the window's view. The hidden receipt view
// never composites (its full-document snapshots paint the document directly).
void apply_drawing(WebKitSettings* settings);

}  // namespace sarivo
