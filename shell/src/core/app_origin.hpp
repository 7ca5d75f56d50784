// The origin the application's own pages are served from, and the one test
// of whether a document is one of them: the host (navigation, calls) and the
// web-process extension (which documents get the channel) both ask it.
#pragma once

#include <string_view>

namespace shell {

inline constexpr const char* kAppScheme = "app";
inline constexpr const char* kAppHost = "localhost";
inline constexpr const char* kAppOrigin = "app://localhost";

// Whether `uri` is one of the application's own documents. WebKit gives a
// document's URI in its canonical form, in which the origin is the text up
// to the path's first "/".
constexpr bool is_app_document(std::string_view uri) {
  const std::string_view origin = kAppOrigin;
  return uri.starts_with(origin) && uri.substr(origin.size()).starts_with('/');
}

}  // namespace shell
