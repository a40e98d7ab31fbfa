/*
 * Puts new bytes in place of an installed program file, and hands an update package to the Windows
 * installer. Both paths begin with write_flushed, which stores the bytes under a fresh name and
 * forces them to disk before anything uses them. replace_file then renames that file over the
 * target, moving the target aside first when the direct rename is refused. install_update instead
 * starts msiexec on it, waits, and turns the exit code into the result.
 */
#include <windows.h>

#include <chrono>
#include <fstream>
#include <random>

#include "platform/platform.h"
#include "platform/windows/win_text.h"

namespace sarivo::platform {

namespace {

// The Windows installer's run, at most: a passive install shows progress and
// asks nothing, so one that takes longer is stuck.
constexpr DWORD kInstallerDeadlineMs = 15 * 60 * 1000;

// The process id separates programs running at once, the random number separates calls within one
// process: process 4120 drawing 77 gives "4120-77".
std::wstring random_suffix() {
  std::random_device device;
  return std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(device());
}

// CreateFileW reports failure as INVALID_HANDLE_VALUE, other calls as null; neither may reach
// CloseHandle.
struct HandleClose {
  void operator()(HANDLE h) const {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using Handle = std::unique_ptr<void, HandleClose>;

// CREATE_NEW fails if the name exists, and share mode 0 keeps others from opening the file while
// it is written. The handle closes on return, so callers can then rename, run or delete the file.
// A failure may leave part of it behind, which callers delete.
Result<void> write_flushed(const std::filesystem::path& path, std::string_view bytes) {
  Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return Failure{"cannot write " + path.string() + ": " + win::last_error_text()};
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count, so the bytes go in pieces of at most 16 MiB: 40 MiB is
    // written as 16, 16 and 8.
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 24));
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr) || written == 0) {
      return Failure{"cannot write " + path.string() + ": " + win::last_error_text()};
    }
    // Advances by what was really written, so a short write continues where it stopped.
    bytes.remove_prefix(written);
  }
  if (!FlushFileBuffers(file.get())) return Failure{"cannot flush " + path.string() + ": " + win::last_error_text()};
  return {};
}

}  // namespace

Result<void> replace_file(const std::filesystem::path& target, std::string_view bytes) {
  // Only an existing file is replaced; a missing target is a failure.
  if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return Failure{target.string() + ": " + win::last_error_text()};
  }
  // In the target's own folder, so the move is a rename within one volume and not a copy.
  std::filesystem::path temp = target.parent_path() / (L"." + target.filename().wstring() + L".update-" + random_suffix());
  if (auto wrote = write_flushed(temp, bytes); !wrote) {
    DeleteFileW(temp.c_str());
    return wrote;
  }
  if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
  // A running program cannot be replaced, but it can be renamed aside; the
  // old file goes when the system next restarts.
  DWORD error = GetLastError();
  std::filesystem::path aside = target.parent_path() / (L"." + target.filename().wstring() + L".old-" + random_suffix());
  if (MoveFileExW(target.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) {
    if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
      MoveFileExW(aside.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
      return {};
    }
    // Saved before the move back, which may overwrite the last error.
    error = GetLastError();
    MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);  // put the old one back
  }
  DeleteFileW(temp.c_str());
  return Failure{"cannot replace " + target.string() + ": " + win::system_text(error)};
}

Result<void> install_update(const std::filesystem::path&, std::string_view package) {
  wchar_t temp_dir[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, temp_dir);
  if (n == 0) return Failure{"cannot find the temporary folder: " + win::last_error_text()};
  // A fresh name: nothing another process prepared there is run.
  std::filesystem::path msi = std::filesystem::path(std::wstring(temp_dir, n)) / (L"sarivo-pos-update-" + random_suffix() + L".msi");
  if (auto wrote = write_flushed(msi, package); !wrote) {
    DeleteFileW(msi.c_str());
    return wrote;
  }
  wchar_t system_dir[MAX_PATH + 1];
  UINT m = GetSystemDirectoryW(system_dir, MAX_PATH + 1);
  // The full path keeps the program search order out of the choice of msiexec.
  std::wstring msiexec = std::wstring(system_dir, m) + L"\\msiexec.exe";
  std::wstring command = L"\"" + msiexec + L"\" /i \"" + msi.wstring() + L"\" /passive /norestart";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(msiexec.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    // The text is taken before DeleteFileW can change the last error.
    std::string error = win::last_error_text();
    DeleteFileW(msi.c_str());
    return Failure{"cannot start the Windows installer: " + error};
  }
  Handle process_handle(process.hProcess);
  Handle thread_handle(process.hThread);
  DWORD waited = WaitForSingleObject(process.hProcess, kInstallerDeadlineMs);
  if (waited != WAIT_OBJECT_0) {
    // Left running: killing an installer midway could leave a half-installed program.
    return Failure{"the Windows installer did not finish within 15 minutes"};
  }
  // Stays a failure code if the exit code cannot be read.
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  DeleteFileW(msi.c_str());
  // 3010 and 1641: installed, a restart of the system completes it.
  if (code != ERROR_SUCCESS && code != ERROR_SUCCESS_REBOOT_REQUIRED && code != ERROR_SUCCESS_REBOOT_INITIATED) {
    return Failure{"the Windows installer failed (" + std::to_string(code) + "): " + win::system_text(code)};
  }
  return {};
}

}  // namespace sarivo::platform
