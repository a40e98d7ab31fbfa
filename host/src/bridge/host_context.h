#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/result.h"

namespace sarivo {

class ReceiptRenderer;
class SqlService;
class Updater;
class WindowOps;

// Host -> page events (update progress). Safe to call from any thread.
using EventSink = std::function<void(const std::string& event, const Json& payload)>;

// The services a command may reach. The window host and the headless runner
// each build one; window is null in the headless runner.
struct HostContext {
  SqlService& sql;
  WindowOps* window = nullptr;
  EventSink emit;
  // argv of this process, for a restart that comes back the same way.
  std::vector<std::string> argv;
  Updater* updater = nullptr;
  // Receipt pictures from HTML; only the window host has one.
  ReceiptRenderer* renderer = nullptr;
};

}  // namespace sarivo
