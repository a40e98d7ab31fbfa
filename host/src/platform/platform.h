#pragma once

// Operating-system services the host needs. Each platform folder (linux/, and
// later windows/) implements these functions, the secret store
// (secret_store.h), the spooler (spooler.h) and the window host (run_app of
// app/app.h).

#include <filesystem>
#include <string>
#include <vector>

namespace sarivo::platform {

// Per-user folder named after the application identifier, for the local
// database and the web view's storage.
std::filesystem::path config_dir();
std::filesystem::path cache_dir();

std::filesystem::path executable_path();

// Registers `scheme` links for the current user, opened by `executable`.
// Returns an error text, empty on success.
std::string register_url_scheme(const std::string& scheme, const std::filesystem::path& executable);

// Replaces this process with a fresh start of the same executable and
// arguments. Returns only on failure, with the error text.
std::string restart_process(const std::vector<std::string>& argv);

}  // namespace sarivo::platform
