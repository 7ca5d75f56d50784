// The app:// protocol: every request of an application page is answered from
// the embedded file table.
#include <libsoup/soup.h>

#include "gtk/runtime.hpp"
#include "shell/assets.hpp"

namespace shell::gtk {
namespace {

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* assets = static_cast<const AssetTable*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto response = std::make_unique<AssetResponse>(serve_asset(*assets, path ? path : "/", kAppOrigin));

  const gsize size = response->body.size();
  const void* bytes = response->body.data();
  // From here `owned` stays usable until the stream lets go of the bytes, which is why the status
  // and headers below are read through it.
  AssetResponse* owned = response.release();
  GBytesPtr body(g_bytes_new_with_free_func(
      bytes, size, [](gpointer p) { delete static_cast<AssetResponse*>(p); }, owned));
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body.get()));

  auto answer = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(owned->status), nullptr);
  if (!owned->mime_type.empty()) {
    webkit_uri_scheme_response_set_content_type(answer.get(), owned->mime_type.c_str());
  }
  // The header set replaces the response's own, so the type goes in as well
  // (the page's fetch sees only these).
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!owned->mime_type.empty())
    soup_message_headers_replace(headers, "Content-Type", owned->mime_type.c_str());
  for (const auto& [name, value] : owned->headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AssetTable* assets) {
  webkit_web_context_register_uri_scheme(context, kAppScheme, serve, const_cast<AssetTable*>(assets),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

}  // namespace shell::gtk
