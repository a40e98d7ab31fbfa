#include "platform/spooler.h"

#include <windows.h>
// winspool.h needs windows.h first.
#include <winspool.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/windows/win_text.h"

namespace sarivo::platform {

namespace {

// A spooler that does not take the job in this time (a hung spooler service,
// a queue paused in a driver's dialog) is reported, never waited for.
constexpr std::chrono::seconds kJobDeadline{30};

struct PrinterClose {
  void operator()(HANDLE h) const { ClosePrinter(h); }
};
using Printer = std::unique_ptr<void, PrinterClose>;

// One raw job: OpenPrinter, a RAW document, WritePrinter. The failure texts
// are those of the former console route, taken from the Win32 errors.
Result<void> print_job(const std::wstring& printer, const std::string& bytes) {
  HANDLE raw = nullptr;
  if (!OpenPrinterW(const_cast<wchar_t*>(printer.c_str()), &raw, nullptr)) {
    return Failure{"Gagal membuka spooler Windows: " + win::last_error_text()};
  }
  Printer handle(raw);
  wchar_t document[] = L"Sarivo POS";
  wchar_t datatype[] = L"RAW";  // no driver rendering: the printer gets our bytes
  DOC_INFO_1W info{document, nullptr, datatype};
  if (StartDocPrinterW(handle.get(), 1, reinterpret_cast<BYTE*>(&info)) == 0) {
    // The job that would take the bytes cannot be opened.
    return Failure{"Input printer tidak tersedia"};
  }
  auto abort_with = [&](DWORD error) {
    AbortPrinter(handle.get());
    return Failure{win::system_text(error)};
  };
  if (!StartPagePrinter(handle.get())) return abort_with(GetLastError());
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - offset, 1 << 20));
    DWORD written = 0;
    if (!WritePrinter(handle.get(), const_cast<char*>(bytes.data() + offset), chunk, &written)) {
      return abort_with(GetLastError());
    }
    if (written == 0) return abort_with(ERROR_WRITE_FAULT);
    offset += written;
  }
  if (!EndPagePrinter(handle.get())) return abort_with(GetLastError());
  if (!EndDocPrinter(handle.get())) return Failure{win::last_error_text()};
  return {};
}

}  // namespace

std::vector<std::string> spooler_printers() {
  std::vector<std::string> names;
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD needed = 0, count = 0;
  EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
  if (needed == 0) return names;
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersW(flags, nullptr, 4, buffer.data(), needed, &needed, &count)) return names;
  auto* info = reinterpret_cast<PRINTER_INFO_4W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    if (info[i].pPrinterName != nullptr) names.push_back(win::narrow(info[i].pPrinterName));
  }
  return names;
}

Result<void> spooler_print_raw(const std::string& printer, std::string_view bytes) {
  // The job runs on its own thread so that the caller waits at most the
  // deadline; a job still stuck then finishes or fails on its own.
  struct Shared {
    std::mutex mutex;
    std::condition_variable done_cv;
    std::optional<Result<void>> result;
  };
  auto shared = std::make_shared<Shared>();
  std::thread([shared, name = win::widen(printer), data = std::string(bytes)] {
    Result<void> r = print_job(name, data);
    std::lock_guard lock(shared->mutex);
    shared->result = std::move(r);
    shared->done_cv.notify_one();
  }).detach();
  std::unique_lock lock(shared->mutex);
  if (!shared->done_cv.wait_for(lock, kJobDeadline, [&] { return shared->result.has_value(); })) {
    return Failure{"the Windows spooler did not take the job within " + std::to_string(kJobDeadline.count()) + " s"};
  }
  return std::move(*shared->result);
}

}  // namespace sarivo::platform
