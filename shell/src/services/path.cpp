// plugin:path|...: lexical path operations on the host's paths and the
// user's base folders.
#include <glib.h>
#include <unistd.h>

#include <array>
#include <climits>

#include "core/path_rules.hpp"
#include "gtk/gobject_ptr.hpp"
#include "services/builtin.hpp"
#include "shell/args.hpp"

namespace shell::services {
namespace {

// Base folders by number (as the page sends them) and by name.
constexpr std::array<const char*, 23> kBaseDirectories = {
    "Audio",  "Cache",   "Config",     "Data", "LocalData", "Document", "Download",     "Picture",
    "Public", "Video",   "Resource",   "Temp", "AppConfig", "AppData",  "AppLocalData", "AppCache",
    "AppLog", "Desktop", "Executable", "Font", "Home",      "Runtime",  "Template"};

// Nothing when the working directory is gone or unreadable.
std::optional<std::string> current_dir() {
  // getcwd fails, leaving nothing, when the path needs more than PATH_MAX bytes or the directory
  // has been removed, so a caller never gets a cut-off path.
  char buffer[PATH_MAX];
  if (!getcwd(buffer, sizeof buffer)) return std::nullopt;
  return std::string(buffer);
}

// GLib gives null when the user's folder settings define no such folder; the nothing returned here
// makes resolve_directory refuse with "unknown path".
std::optional<std::string> special(GUserDirectory dir) {
  const char* path = g_get_user_special_dir(dir);
  if (!path) return std::nullopt;
  return std::string(path);
}

// /proc/self/exe links to the running program, so its parent is the program's folder:
// "/opt/app/bin/app" gives "/opt/app/bin". GCharPtr frees the link text, and a link that cannot be
// read gives nothing.
std::optional<std::string> executable_dir() {
  GCharPtr link(g_file_read_link("/proc/self/exe", nullptr));
  if (!link) return std::nullopt;
  return path_rules::dirname(link.get());
}

// Maps a base folder's name to its path. The App names put the application's identifier under the
// matching user folder: with data "/home/u/.local/share" and identifier "my.app", AppLog gives
// "/home/u/.local/share/my.app/logs". An unknown name gives nothing.
std::optional<std::string> base_directory(const std::string& name, const std::string& identifier) {
  const std::string data = g_get_user_data_dir();
  if (name == "Audio") return special(G_USER_DIRECTORY_MUSIC);
  if (name == "Cache") return std::string(g_get_user_cache_dir());
  if (name == "Config") return std::string(g_get_user_config_dir());
  if (name == "Data" || name == "LocalData") return data;
  if (name == "Document") return special(G_USER_DIRECTORY_DOCUMENTS);
  if (name == "Download") return special(G_USER_DIRECTORY_DOWNLOAD);
  if (name == "Picture") return special(G_USER_DIRECTORY_PICTURES);
  if (name == "Public") return special(G_USER_DIRECTORY_PUBLIC_SHARE);
  if (name == "Video") return special(G_USER_DIRECTORY_VIDEOS);
  if (name == "Desktop") return special(G_USER_DIRECTORY_DESKTOP);
  if (name == "Template") return special(G_USER_DIRECTORY_TEMPLATES);
  if (name == "Resource") return executable_dir();
  if (name == "Temp") return std::string(g_get_tmp_dir());
  if (name == "Home") return std::string(g_get_home_dir());
  if (name == "Runtime") return std::string(g_get_user_runtime_dir());
  if (name == "Font") return data + "/fonts";
  if (name == "Executable") {
    // An XDG_BIN_HOME that is set but empty counts as unset, so home "/home/u" gives
    // "/home/u/.local/bin".
    const char* bin = g_getenv("XDG_BIN_HOME");
    return bin && *bin ? std::string(bin) : std::string(g_get_home_dir()) + "/.local/bin";
  }
  if (name == "AppConfig") return std::string(g_get_user_config_dir()) + "/" + identifier;
  if (name == "AppData" || name == "AppLocalData") return data + "/" + identifier;
  if (name == "AppCache") return std::string(g_get_user_cache_dir()) + "/" + identifier;
  if (name == "AppLog") return data + "/" + identifier + "/logs";
  return std::nullopt;
}

// Each command reads its arguments, answers through the call's responder and returns true; any
// other command returns false. Only resolve_directory needs the application, so setup must have
// run before it.
class PathService final : public Service {
 public:
  std::string name() const override { return "path"; }
  void setup(AppHandle& app) override { app_ = &app; }

  bool handle(const std::string& command, Invoke& call) override {
    if (command == "resolve") {
      resolve(call);
    } else if (command == "normalize") {
      call.responder.resolve(path_rules::normalize(text_arg(call, "path")));
    } else if (command == "join") {
      call.responder.resolve(path_rules::join(text_list_arg(call, "paths")));
    } else if (command == "dirname") {
      answer(call, path_rules::dirname(text_arg(call, "path")), "path does not have a parent");
    } else if (command == "extname") {
      answer(call, path_rules::extname(text_arg(call, "path")), "path does not have an extension");
    } else if (command == "basename") {
      // A missing ext reaches basename as an empty string; an ext of any other type than text is
      // refused before the path is read.
      const Json* ext = optional_arg(call, "ext");
      if (ext && !ext->is_string()) throw bad_arg(call, "ext", "expected a string");
      answer(call, path_rules::basename(text_arg(call, "path"), ext ? ext->get<std::string>() : ""),
             "path does not have a basename");
    } else if (command == "is_absolute") {
      call.responder.resolve(path_rules::is_absolute(text_arg(call, "path")));
    } else if (command == "resolve_directory") {
      resolve_directory(call);
    } else {
      return false;
    }
    return true;
  }

 private:
  // Turns a missing result into a Refusal carrying the command's own message, so the page sees why
  // there was no answer.
  static void answer(Invoke& call, const std::optional<std::string>& value, const char* missing) {
    if (!value) throw Refusal(missing);
    call.responder.resolve(*value);
  }

  // The working directory is read only when a relative path needs it: it may
  // have been removed while absolute paths still resolve.
  static void resolve(Invoke& call) {
    const auto paths = text_list_arg(call, "paths");
    auto resolved = path_rules::resolve(paths, std::nullopt);
    if (!resolved) {
      const auto cwd = current_dir();
      // If the working directory cannot be read either, resolved stays empty and answer refuses.
      if (cwd) resolved = path_rules::resolve(paths, *cwd);
    }
    answer(call, resolved,
           "a relative path cannot be resolved: the current directory is gone or cannot be read");
  }

  void resolve_directory(Invoke& call) {
    const Json* directory = optional_arg(call, "directory");
    std::string name;
    // Numbers count from one: 1 gives "Audio" and 23 gives "Template". Zero, 24 and numbers that
    // are not unsigned fall through to the unknown-directory error. Text is taken as it stands and
    // is refused later if base_directory does not know it.
    if (directory && directory->is_number_unsigned() && directory->get<unsigned>() >= 1 &&
        directory->get<unsigned>() <= kBaseDirectories.size()) {
      name = kBaseDirectories[directory->get<unsigned>() - 1];
    } else if (directory && directory->is_string()) {
      name = directory->get<std::string>();
    } else {
      throw bad_arg(call, "directory", "unknown directory");
    }
    auto base = base_directory(name, app_->context().config.identifier);
    // An empty base is refused just as a missing one is, so a relative path is never answered as a
    // base folder.
    if (!base || base->empty()) throw Refusal("unknown path");
    const Json* sub = optional_arg(call, "path");
    if (sub && !sub->is_string()) {
      throw bad_arg(call, "path", "expected a string");
    }
    // An empty sub-path gives the base alone instead of joining it with an empty part.
    if (sub && !sub->get_ref<const std::string&>().empty()) {
      call.responder.resolve(path_rules::join({*base, sub->get<std::string>()}));
    } else {
      call.responder.resolve(*base);
    }
  }

  AppHandle* app_ = nullptr;
};

}  // namespace

std::unique_ptr<Service> path_service() { return std::make_unique<PathService>(); }

}  // namespace shell::services
