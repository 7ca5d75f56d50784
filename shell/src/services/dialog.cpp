/*
 * Shows native file choosers and message boxes for the page's dialog commands, and answers each
 * call later, when the user responds. choose() builds a GtkFileChooserNative from the options and
 * moves the call's responder into a heap PendingChooser. on_chooser_response then resolves with
 * null, one path or a list, and frees both the chooser and the pending state. message() checks its
 * arguments at once, throwing refusals, then shows a modal GtkMessageDialog whose response
 * resolves "Ok" or "Cancel". Under SHELL_TEST_SEAMS, a recorded call is answered from environment
 * variables and no dialog is shown.
 */
#include <gtk/gtk.h>

#include <cstdlib>

#include "gtk/gobject_ptr.hpp"
#include "scripts/dialog.js.hpp"
#include "services/test_record.hpp"
#include "shell/args.hpp"
#include "shell/services.hpp"

namespace shell::services {
namespace {

// Heap state for one open chooser. Only the "response" handler deletes it, together with the
// dialog reference.
struct PendingChooser {
  GtkFileChooserNative* dialog;  // owned: unref when answered
  bool multiple;
  Responder responder;
};

void on_chooser_response(GtkNativeDialog* native, gint response, gpointer data) {
  // Adopting both here frees the pending state and drops the dialog's reference when the handler
  // returns, whichever branch runs.
  std::unique_ptr<PendingChooser> pending(static_cast<PendingChooser*>(data));
  auto owned = GObjectPtr<GtkFileChooserNative>::adopt(pending->dialog);
  auto* chooser = GTK_FILE_CHOOSER(native);
  // Any response other than accept, such as cancel or closing the dialog, resolves with null.
  if (response != GTK_RESPONSE_ACCEPT) {
    pending->responder.resolve(nullptr);
  } else if (pending->multiple) {
    Json paths = Json::array();
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* f = files; f; f = f->next) {
      // Each name is copied into the JSON array before g_free releases it, and then the list cells
      // are freed.
      paths.push_back(static_cast<char*>(f->data));
      g_free(f->data);
    }
    g_slist_free(files);
    pending->responder.resolve(std::move(paths));
  } else {
    GCharPtr file(gtk_file_chooser_get_filename(chooser));
    pending->responder.resolve(file ? Json(file.get()) : Json(nullptr));
  }
  // Disconnecting keeps a later response from running this handler again with the pending state
  // already deleted.
  g_signal_handlers_disconnect_by_data(native, data);
}

// Each object in the array adds one filter; items that are not objects and extensions that are not
// strings are skipped. For example, {name: "Images", extensions: ["png", "*"]} gives the patterns
// "*.png" and "*".
void add_filters(GtkFileChooser* chooser, const Json& filters) {
  if (!filters.is_array()) return;
  for (const auto& f : filters) {
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    if (f.contains("name") && f["name"].is_string())
      gtk_file_filter_set_name(filter, f["name"].get<std::string>().c_str());
    if (f.contains("extensions") && f["extensions"].is_array()) {
      for (const auto& ext : f["extensions"]) {
        if (!ext.is_string()) continue;
        std::string pattern = "*." + ext.get<std::string>();
        // Without this line, a bare "*" would become "*.*", which only matches names that contain
        // a dot.
        if (ext == "*") pattern = "*";
        gtk_file_filter_add_pattern(filter, pattern.c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// Gives an empty string when options is not an object, or when the key is absent or not a string.
std::string text_option(const Json& options, const char* key) {
  return options.is_object() && options.contains(key) && options[key].is_string()
             ? options[key].get<std::string>()
             : std::string();
}

// True only for a JSON boolean true; "true" or 1 give false.
bool flag_option(const Json& options, const char* key) {
  return options.is_object() && options.contains(key) && options[key].is_boolean() &&
         options[key].get<bool>();
}

class DialogService final : public Service {
 public:
  std::string name() const override { return "dialog"; }
  std::vector<std::string> init_scripts() const override { return {scripts::kAlertConfirm}; }
  void setup(AppHandle& app) override { app_ = &app; }

  bool handle(const std::string& command, Invoke& call) override {
    if (command == "open" || command == "save") {
      choose(command, call);
      return true;
    }
    if (command == "message") {
      message(call);
      return true;
    }
    return false;
  }

 private:
  // The window that owns the call, or "main" when the call has no window label. Null when there is
  // no app handle or no such window, which leaves the dialog without a parent.
  GtkWindow* parent(const Invoke& call) const {
    if (!app_) return nullptr;
    void* w = app_->native_window(call.window_label.empty() ? "main" : call.window_label);
    return w ? GTK_WINDOW(w) : nullptr;
  }

  void choose(const std::string& command, Invoke& call) {
    const Json* found = optional_arg(call, "options");
    // Options that are missing or not an object count as an empty object.
    Json options = found && found->is_object() ? *found : Json::object();
    bool save = command == "save";
    // Directory and multiple selection apply only to open; save ignores both.
    bool directory = !save && flag_option(options, "directory");
    bool multiple = !save && flag_option(options, "multiple");
#ifdef SHELL_TEST_SEAMS
    if (record_test_call("dialog", command, args_of(call))) {
      const char* answer = std::getenv("SHELL_TEST_OPEN_ANSWER");
      // In the test seam, save always resolves null. Open resolves the environment answer, wrapped
      // in a one-element list when multiple is set, or null when the variable is unset.
      if (save || !answer)
        call.responder.resolve(nullptr);
      else if (multiple)
        call.responder.resolve(Json::array({answer}));
      else
        call.responder.resolve(answer);
      return;
    }
#endif
    std::string title = text_option(options, "title");
    GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                              : GTK_FILE_CHOOSER_ACTION_OPEN;
    // An empty title is passed as null rather than as empty text.
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(),
                                                               parent(call), action, nullptr, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    std::string default_path = text_option(options, "defaultPath");
    if (!default_path.empty()) {
      // An existing directory becomes the starting folder. For save, the path is otherwise split:
      // "/tmp/out/report.txt" starts in /tmp/out (only if it exists) with the proposed name
      // report.txt. For open, the path is selected as a file.
      if (g_file_test(default_path.c_str(), G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
      } else if (save) {
        GCharPtr dir(g_path_get_dirname(default_path.c_str()));
        GCharPtr base(g_path_get_basename(default_path.c_str()));
        if (g_file_test(dir.get(), G_FILE_TEST_IS_DIR))
          gtk_file_chooser_set_current_folder(chooser, dir.get());
        gtk_file_chooser_set_current_name(chooser, base.get());
      } else {
        gtk_file_chooser_set_filename(chooser, default_path.c_str());
      }
    }
    // Filters are not added when selecting a folder.
    if (!directory && options.contains("filters")) add_filters(chooser, options["filters"]);
    // From here on, call.responder has been moved out. The call is answered only by
    // on_chooser_response.
    auto* pending = new PendingChooser{dialog, multiple, std::move(call.responder)};
    g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }

  void message(Invoke& call) {
    // A missing or non-string message is refused before any other argument is read or anything is
    // shown.
    const std::string text = text_arg(call, "message");
    const Json* title_arg = optional_arg(call, "title");
    const Json* kind_arg = optional_arg(call, "kind");
    const Json* buttons_arg = optional_arg(call, "buttons");

    GtkMessageType type = GTK_MESSAGE_INFO;
    if (kind_arg) {
      std::string kind = kind_arg->is_string() ? kind_arg->get<std::string>() : std::string();
      // Lower-case and capitalized forms are both accepted. A kind that is not a string becomes
      // empty and is refused.
      if (kind == "info" || kind == "Info")
        type = GTK_MESSAGE_INFO;
      else if (kind == "warning" || kind == "Warning")
        type = GTK_MESSAGE_WARNING;
      else if (kind == "error" || kind == "Error")
        type = GTK_MESSAGE_ERROR;
      else
        throw bad_arg(call, "kind", "expected info, warning or error");
    }
    GtkButtonsType buttons = GTK_BUTTONS_OK;
    if (buttons_arg) {
      // Compared as JSON values, so a non-string buttons value matches neither "OkCancel" nor "Ok"
      // and is refused.
      if (*buttons_arg == "OkCancel")
        buttons = GTK_BUTTONS_OK_CANCEL;
      else if (*buttons_arg != "Ok")
        throw bad_arg(call, "buttons", "expected Ok or OkCancel");
    }
#ifdef SHELL_TEST_SEAMS
    if (record_test_call("dialog", "message", args_of(call))) {
      const char* answer = std::getenv("SHELL_TEST_MESSAGE_ANSWER");
      call.responder.resolve(answer ? answer : "Ok");
      return;
    }
#endif
    // The title argument if it is a string, else the product name, else empty. It serves as both
    // the primary text and the window title, while the message goes into the secondary text.
    std::string heading = title_arg && title_arg->is_string() ? title_arg->get<std::string>()
                          : app_                              ? app_->context().config.product_name
                                                              : std::string();
    GtkWidget* dialog = gtk_message_dialog_new(
        parent(call), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type, buttons, "%s",
        heading.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), heading.c_str());
    // The responder lives as long as the handler: a box destroyed with its
    // window without an answer rejects the call instead of leaving it open.
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
          // Every response other than OK, including closing the box, resolves "Cancel". The box is
          // destroyed after the answer.
          static_cast<Responder*>(data)->resolve(response == GTK_RESPONSE_OK ? "Ok" : "Cancel");
          gtk_widget_destroy(GTK_WIDGET(d));
        }),
        new Responder(std::move(call.responder)),
        +[](gpointer data, GClosure*) { delete static_cast<Responder*>(data); }, GConnectFlags(0));
    gtk_widget_show(dialog);
  }

  AppHandle* app_ = nullptr;
};

}  // namespace

std::unique_ptr<Service> dialog_service() { return std::make_unique<DialogService>(); }

}  // namespace shell::services
