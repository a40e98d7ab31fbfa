/*
 * Restarts the program by rebuilding its command line as one quoted string, giving up the
 * single-instance claim, starting the new process and ending this one. The order matters: the
 * claim must be free before the new process looks for it.
 */
#include <windows.h>

#include "platform/platform.h"
#include "platform/windows/single_instance.h"
#include "platform/windows/win_text.h"

namespace sarivo::platform {

namespace {

// The command-line quoting that CommandLineToArgvW and the C runtime undo.
std::wstring quote_argument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: there they double, plus one to escape the
    // quote, so one backslash and a quote become three and a quote.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // Doubled so that a trailing backslash does not escape the closing quote.
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

}  // namespace

Result<void> restart_process(const std::vector<std::string>& argv) {
  std::filesystem::path exe = executable_path();
  if (exe.empty()) return Failure{"cannot find the running executable"};
  std::wstring command = quote_argument(exe.wstring());
  // Starts at 1 because the executable's real path stands in for argv[0].
  for (std::size_t i = 1; i < argv.size(); ++i) command += L" " + quote_argument(win::widen(argv[i]));
  // The new process must become the first instance, not hand over to us.
  release_single_instance();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return Failure{"cannot restart: " + win::last_error_text()};
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ExitProcess(0);
}

}  // namespace sarivo::platform
