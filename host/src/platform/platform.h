#pragma once

// Operating-system services the host needs. Each platform folder (linux/ and
// windows/) implements these functions, the secret store
// (secret_store.h), the spooler (spooler.h), the loopback connection (tcp.h),
// the receipt renderer (receipt_renderer.h) and the window host: run_app of
// app/app.h, giving the commands its window as window_ops.h.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace sarivo::platform {

// Per-user folder named after the application identifier, for the local
// database and the web view's storage.
std::filesystem::path config_dir();
std::filesystem::path cache_dir();

std::filesystem::path executable_path();

// Registers `scheme` links for the current user, opened by `executable`.
Result<void> register_url_scheme(const std::string& scheme, const std::filesystem::path& executable);

// Replaces this process with a fresh start of the same executable and
// arguments. Returns only on failure.
Result<void> restart_process(const std::vector<std::string>& argv);

// Replaces `target` with `bytes` so that a reader sees the old file or the new
// one, never a mix: written beside it, flushed to disk and renamed over it,
// keeping its permission bits.
Result<void> replace_file(const std::filesystem::path& target, std::string_view bytes);

// Installs a verified update package for the program at `target`. Linux: the
// package is the new program, put in place with replace_file. Windows: the
// package is an installer database handed to the Windows installer in
// passive mode (progress shown, nothing asked); returns when it has ended.
Result<void> install_update(const std::filesystem::path& target, std::string_view package);

}  // namespace sarivo::platform
