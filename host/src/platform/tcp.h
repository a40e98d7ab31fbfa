#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "common/result.h"

namespace sarivo::platform {

// A TCP connection to a port on this computer (the receipt emulator's).
// Failures carry the system's own text ("Connection refused").
class LoopbackConnection {
 public:
  LoopbackConnection() = default;
  LoopbackConnection(LoopbackConnection&& other) noexcept;
  LoopbackConnection& operator=(LoopbackConnection&& other) noexcept;
  LoopbackConnection(const LoopbackConnection&) = delete;
  LoopbackConnection& operator=(const LoopbackConnection&) = delete;
  ~LoopbackConnection();

  // Connects to 127.0.0.1:`port`, giving up after `timeout`.
  static Result<LoopbackConnection> open(int port, std::chrono::milliseconds timeout);

  // Writes all of `bytes`. Fails when the peer takes nothing for `silence`
  // or the write is not done by `deadline`.
  Result<void> send_all(std::string_view bytes, std::chrono::milliseconds silence,
                        std::chrono::steady_clock::time_point deadline);

 private:
  // Wide enough for a Winsock SOCKET as well as a POSIX descriptor.
  using Handle = std::intptr_t;
  explicit LoopbackConnection(Handle fd) : fd_(fd) {}
  Handle fd_ = -1;
};

}  // namespace sarivo::platform
