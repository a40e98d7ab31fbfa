#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace sarivo::platform {

Result<void> restart_process(const std::vector<std::string>& argv) {
  std::filesystem::path exe = executable_path();
  if (exe.empty()) return Failure{"cannot find the running executable"};
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  if (args.empty()) args.push_back(const_cast<char*>(exe.c_str()));
  args.push_back(nullptr);
  // Our descriptors (D-Bus, X, web-process sockets) are close-on-exec, so the
  // new image starts clean and takes over the single-instance name.
  execv(exe.c_str(), args.data());
  return Failure{std::string("cannot restart: ") + std::strerror(errno)};
}

}  // namespace sarivo::platform
