#pragma once

// One instance per Windows session: a Local\ named mutex marks the first, and
// a later start hands its command line to the first through a message-only
// window (WM_COPYDATA), then ends.

#include <functional>
#include <memory>
#include <string>

#include "common/result.h"

namespace sarivo::platform {

class SingleInstance {
 public:
  virtual ~SingleInstance() = default;
};

struct InstanceClaim {
  // Set when this process is the first: keep it for the life of the process.
  std::unique_ptr<SingleInstance> first;
  // Otherwise the command line was handed to the first instance.
  bool handed_over = false;
};

// `on_second_start` runs on the instance's own message thread with the later
// start's command line (UTF-8).
Result<InstanceClaim> claim_single_instance(const std::string& name, const std::string& command_line,
                                            std::function<void(const std::string&)> on_second_start);

// Lets a successor claim the name before this process ends (restart).
void release_single_instance();

}  // namespace sarivo::platform
