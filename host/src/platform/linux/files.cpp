/*
 * Replaces a file in one step, so that its path names either the old contents or the complete new
 * ones. The bytes go to a temporary file beside the target, which is flushed and closed before it
 * is renamed over it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace sarivo::platform {

namespace {

std::string system_text() { return std::strerror(errno); }

}  // namespace

Result<void> replace_file(const std::filesystem::path& target, std::string_view bytes) {
  struct stat info {};
  // The target must already exist, because its mode is copied to the new file.
  if (stat(target.c_str(), &info) != 0) return Failure{target.string() + ": " + system_text()};
  std::string name = ".";
  name += target.filename().string();
  name += ".update-XXXXXX";
  // The same folder keeps both names on one file system, as rename requires.
  std::string temp = (target.parent_path() / name).string();
  int fd = mkstemp(temp.data());
  if (fd < 0) return Failure{"cannot write beside " + target.string() + ": " + system_text()};
  auto fail = [&](const std::string& what) {
    // errno is read first, since close and unlink may change it.
    std::string text = what + ": " + system_text();
    close(fd);
    unlink(temp.c_str());
    return Failure{text};
  };
  for (std::string_view rest = bytes; !rest.empty();) {
    ssize_t n = write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write the new program");
    }
    // A write may be partial: 4096 of 10000 bytes leaves 5904 for the next round.
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // mkstemp creates the file with mode 0600, so a program would lose its execute bits without
  // this.
  if (fchmod(fd, info.st_mode & 07777) != 0) return fail("cannot set the new program's mode");
  if (fsync(fd) != 0) return fail("cannot flush the new program");
  if (close(fd) != 0) {
    unlink(temp.c_str());
    return Failure{"cannot close the new program: " + system_text()};
  }
  if (rename(temp.c_str(), target.c_str()) != 0) {
    std::string text = "cannot replace " + target.string() + ": " + system_text();
    unlink(temp.c_str());
    return Failure{text};
  }
  // The rename itself must reach the disk too.
  int dir = open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return {};
}

Result<void> install_update(const std::filesystem::path& target, std::string_view package) {
  return replace_file(target, package);
}

}  // namespace sarivo::platform
