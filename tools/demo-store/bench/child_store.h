#pragma once
// The demo store as a child process for benchmarks: started on a free port
// with a fresh data folder, its announced lines ("store", "ca", "user", ...)
// by key; stopped and its folder removed at the end.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

namespace demo {

struct ChildStore {
  pid_t pid = 0;
  std::filesystem::path dir;
  std::map<std::string, std::string> info;
  int port = 0;

  explicit ChildStore(const char* bin)
      : dir(std::filesystem::temp_directory_path() / ("sarivo-store-bench-" + std::to_string(getpid()))) {
    int out[2];
    if (pipe(out) != 0) std::exit(1);
    pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      execl(bin, bin, "--port", "0", "--data", dir.c_str(), nullptr);
      _exit(127);
    }
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    char buffer[512];
    while (fgets(buffer, sizeof buffer, lines) && std::string(buffer) != "ready\n") {
      std::string line(buffer, strlen(buffer) - 1);
      info[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
    }
    if (info.count("store") == 0) std::exit(1);
    port = std::stoi(info["store"].substr(info["store"].rfind(':') + 1));
  }
  ~ChildStore() {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(dir);
  }
  ChildStore(const ChildStore&) = delete;
  ChildStore& operator=(const ChildStore&) = delete;
};

}  // namespace demo
