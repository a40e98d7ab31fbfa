/*
 * Makes the app the user's handler for a URL scheme. It writes a desktop entry under the user's
 * data folder, then names that entry in mimeapps.list, so the association is not saved before the
 * entry it points to exists. Both steps compare first and write only on a difference, which lets
 * the function run at every start.
 */
#include <glib.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "app/identity.h"
#include "platform/linux/glib_ptr.h"
#include "platform/platform.h"

namespace sarivo::platform {

namespace {

// Desktop-entry Exec quoting: reserved characters need a quoted argument.
std::string quote_exec(const std::string& path) {
  // Example: /opt/a$b/50% becomes "/opt/a\$b/50%%". The percent sign is doubled because a single
  // one starts a field code, such as the %u that follows the path.
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

}  // namespace

Result<void> register_url_scheme(const std::string& scheme, const std::filesystem::path& executable) {
  const std::string mime = "x-scheme-handler/" + scheme;
  const std::string file_name = std::string(identity::kIdentifier) + ".desktop";
  std::filesystem::path folder = std::filesystem::path(g_get_user_data_dir()) / "applications";
  std::filesystem::path file = folder / file_name;

  std::ostringstream entry;
  entry << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=" << identity::kProductName << "\n"
        << "Comment=" << identity::kDescription << "\n"
        << "Exec=" << quote_exec(executable.string()) << " %u\n"
        << "Icon=" << identity::kIdentifier << "\n"
        << "Terminal=false\n"
        << "Categories=Office;Finance;\n"
        << "MimeType=" << mime << ";\n"
        << "StartupWMClass=" << identity::kIdentifier << "\n";
  const std::string wanted = entry.str();

  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Failure{"cannot create " + folder.string() + ": " + ec.message()};

  std::string current;
  if (std::ifstream in(file); in) current.assign(std::istreambuf_iterator<char>(in), {});
  if (current != wanted) {
    // The text goes to a sibling file that is then renamed over the entry, so a reader finds the
    // old entry or the new one, not half of one.
    std::filesystem::path tmp = file;
    tmp += ".tmp";
    {
      std::ofstream out(tmp, std::ios::trunc);
      out << wanted;
      // Closing flushes the buffer, so the check below also catches a write that fails only then,
      // as on a full disk.
      out.close();
      if (!out) return Failure{"cannot write " + tmp.string()};
    }
    std::filesystem::rename(tmp, file, ec);
    if (ec) return Failure{"cannot write " + file.string() + ": " + ec.message()};
  }

  // Desktop environments read the association from the user's mimeapps.list.
  std::filesystem::path list = std::filesystem::path(g_get_user_config_dir()) / "mimeapps.list";
  Owned<GKeyFile, g_key_file_unref> keys(g_key_file_new());
  GErrorPtr error;
  // The error is owned only once the load's own statement has ended.
  const bool loaded = g_key_file_load_from_file(keys.get(), list.c_str(), G_KEY_FILE_KEEP_COMMENTS, out(error));
  // A missing list is normal and leaves the key file empty. Any other failure stops here, because
  // saving afterwards would replace associations that could not be read.
  if (!loaded && !g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
    return Failure{"cannot read " + list.string() + ": " + error->message};
  }
  GCharPtr existing(g_key_file_get_string(keys.get(), "Default Applications", mime.c_str(), nullptr));
  if (g_strcmp0(existing.get(), file_name.c_str()) != 0) {
    g_key_file_set_string(keys.get(), "Default Applications", mime.c_str(), file_name.c_str());
    GCharPtr added(g_key_file_get_string(keys.get(), "Added Associations", mime.c_str(), nullptr));
    if (!added || std::string(added.get()).find(file_name) == std::string::npos) {
      g_key_file_set_string(keys.get(), "Added Associations", mime.c_str(), (file_name + ";").c_str());
    }
    std::filesystem::create_directories(list.parent_path(), ec);
    // After a missing list the error still holds that "not found"; GLib expects an empty error
    // slot for the next call.
    error.reset();
    if (!g_key_file_save_to_file(keys.get(), list.c_str(), out(error))) {
      return Failure{"cannot write " + list.string() + ": " + error->message};
    }
  }
  return {};
}

}  // namespace sarivo::platform
