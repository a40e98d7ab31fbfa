/*
 * Lets one process per session be the first instance and passes later starts' command lines to it.
 * A named mutex decides who is first. The winner runs a hidden message window on its own thread; a
 * later start finds that window by its class name, sends its command line as WM_COPYDATA and
 * reports that it was handed over. The mutex is held until the FirstInstance is destroyed or
 * release_single_instance is called before a restart.
 */
#include "platform/windows/single_instance.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/windows/win_text.h"

namespace sarivo::platform {

namespace {

// A later start waits this long for the first instance's window to appear
// (the first may be starting at the same moment) and for it to take the message.
constexpr DWORD kHandOverMs = 5000;
// Also checked by the receiver, which refuses copy-data messages carrying another tag.
constexpr ULONG_PTR kCommandLineTag = 0x53415256;  // marks our WM_COPYDATA

// Global so that a restart can give up the claim without having the FirstInstance object.
std::atomic<HANDLE> g_mutex{nullptr};

std::wstring window_class(const std::string& name) { return win::widen(name + ".instance"); }

class FirstInstance final : public SingleInstance {
 public:
  FirstInstance(std::wstring cls, std::function<void(const std::string&)> callback)
      : class_(std::move(cls)), callback_(std::move(callback)) {}

  // Returns once the window exists or has failed to appear, so a successful claim can already take
  // messages.
  Result<void> start() {
    auto ready_future = ready_.get_future();
    thread_ = std::thread([this] { run(ready_); });
    if (ready_future.wait_for(std::chrono::milliseconds(kHandOverMs)) != std::future_status::ready) {
      return Failure{"the single-instance window did not start"};
    }
    return ready_future.get();
  }

  // A window belongs to its thread and cannot be destroyed from another, so it is asked to close
  // by a posted message. The join comes before the members go, as the thread uses them.
  ~FirstInstance() override {
    if (thread_.joinable()) {
      if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
      thread_.join();
    }
    release_single_instance();
  }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      // Ties the object to its window early in creation. Messages that arrive before this find a
      // null pointer and go to the default handler.
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<FirstInstance*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_COPYDATA && self != nullptr) {
      auto* data = reinterpret_cast<COPYDATASTRUCT*>(lparam);
      // Takes whole UTF-16 units only, up to 65536 bytes, which is 32768 units; FALSE tells the
      // sender it was refused.
      if (data->dwData != kCommandLineTag || data->cbData % sizeof(wchar_t) != 0 || data->cbData > 65536) return FALSE;
      std::wstring line(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
      // Runs on the window's thread while the sender waits for the answer, so a slow callback can
      // use up the sender's 5 seconds.
      self->callback_(win::narrow(line));
      return TRUE;
    }
    if (message == WM_CLOSE) {
      DestroyWindow(window);
      return 0;
    }
    if (message == WM_DESTROY) {
      PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  // Creates the window and pumps its messages on the same thread, as Windows requires. WM_CLOSE
  // destroys the window, WM_DESTROY posts the quit message, and that ends the loop.
  void run(std::promise<Result<void>>& ready) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = class_.c_str();
    RegisterClassExW(&wc);
    // A message-only window is never shown and is missed by ordinary window searches, hence the
    // HWND_MESSAGE parent in hand_over.
    window_ = CreateWindowExW(0, class_.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
    if (window_ == nullptr) {
      ready.set_value(Failure{"cannot create the single-instance window: " + win::last_error_text()});
      return;
    }
    ready.set_value(Result<void>());
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    UnregisterClassW(class_.c_str(), wc.hInstance);
  }

  std::wstring class_;
  std::function<void(const std::string&)> callback_;
  std::promise<Result<void>> ready_;
  std::thread thread_;
  std::atomic<HWND> window_{nullptr};
};

// Retries every 50 ms, since the mutex exists before the window does. The deadline is checked
// after an attempt, so at least one is made.
Result<void> hand_over(const std::wstring& cls, const std::string& command_line) {
  std::wstring line = win::widen(command_line);
  COPYDATASTRUCT data{kCommandLineTag, static_cast<DWORD>(line.size() * sizeof(wchar_t)), line.data()};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHandOverMs);
  for (;;) {
    HWND first = FindWindowExW(HWND_MESSAGE, nullptr, cls.c_str(), nullptr);
    if (first != nullptr) {
      DWORD_PTR answer = 0;
      // Sent, not posted: the command line must stay valid until the receiver has copied it.
      if (SendMessageTimeoutW(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, kHandOverMs,
                              &answer) != 0 &&
          answer == TRUE) {
        return {};
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return Failure{"the running instance did not answer"};
    Sleep(50);
  }
}

}  // namespace

Result<InstanceClaim> claim_single_instance(const std::string& name, const std::string& command_line,
                                            std::function<void(const std::string&)> on_second_start) {
  // Local\: one instance per Windows session, as each session has its own desktop.
  std::wstring mutex_name = L"Local\\" + win::widen(name);
  HANDLE mutex = CreateMutexW(nullptr, TRUE, mutex_name.c_str());
  if (mutex == nullptr) return Failure{"cannot create " + win::narrow(mutex_name) + ": " + win::last_error_text()};
  // CreateMutexW succeeds for an existing name too; only the last error, read at once, tells the
  // two apart.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    auto handed = hand_over(window_class(name), command_line);
    if (!handed) return handed.failure();
    return InstanceClaim{nullptr, true};
  }
  g_mutex = mutex;
  auto first = std::make_unique<FirstInstance>(window_class(name), std::move(on_second_start));
  if (auto started = first->start(); !started) return started.failure();
  return InstanceClaim{std::move(first), false};
}

void release_single_instance() {
  // The exchange lets one caller take the handle, so a second call does nothing.
  if (HANDLE mutex = g_mutex.exchange(nullptr)) {
    ReleaseMutex(mutex);
    CloseHandle(mutex);
  }
}

}  // namespace sarivo::platform
