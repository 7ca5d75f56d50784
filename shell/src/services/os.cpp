#include <glib.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string_view>

#include "core/os_info.hpp"
#include "core/script_places.hpp"
#include "scripts/os.js.hpp"
#include "shell/args.hpp"
#include "shell/services.hpp"

namespace shell::services {
namespace {

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string machine() {
  struct utsname u {};
  if (::uname(&u) != 0) return "unknown";
  return u.machine;
}

std::string system_version() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    if (auto v = os_release_version(read_file(path))) return *v;
  }
  return "Unknown";
}

// Where the values go in the os script, as a JSON object.
constexpr std::string_view kValuesPlace = "\"@VALUES@\"";
static_assert(scripts::once_in(scripts::kOsValues, kValuesPlace));

class OsService final : public Service {
 public:
  // The values are fixed for the run: read once, here, before any window exists.
  OsService()
      : values_{{"eol", "\n"},        {"os_type", "linux"},          {"platform", "linux"},
                {"family", "unix"},   {"version", system_version()}, {"arch", machine()},
                {"exe_extension", ""}} {}

  std::string name() const override { return "os"; }

  std::vector<std::string> init_scripts() const override {
    return {scripts::filled(scripts::kOsValues, kValuesPlace,
                            values_.dump(-1, ' ', false, Json::error_handler_t::replace))};
  }

  bool handle(const std::string& command, Invoke& call) override {
    if (command == "locale") {
      // GLib orders the user's languages as gettext does: LANGUAGE, then
      // LC_ALL, LC_MESSAGES and LANG; "C" when none is set.
      auto tag = locale_tag(g_get_language_names()[0]);
      call.responder.resolve(tag ? Json(*tag) : Json(nullptr));
      return true;
    }
    if (command == "hostname") {
      char host[256] = {};
      if (::gethostname(host, sizeof host - 1) != 0) throw Refusal("failed to read the host name");
      call.responder.resolve(std::string(host));
      return true;
    }
    for (const char* key : {"arch", "family", "os_type", "platform", "version", "exe_extension"}) {
      if (command == key) {
        call.responder.resolve(values_[key]);
        return true;
      }
    }
    return false;
  }

 private:
  Json values_;
};

}  // namespace

std::unique_ptr<Service> os_service() { return std::make_unique<OsService>(); }

}  // namespace shell::services
