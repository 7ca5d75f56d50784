// The directory listing command and the compact JSON writer behind its reply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova {

// Lists one directory: a JSON array of {"name","is_directory","size",
// "time_modified"} records in enumeration order, or a JSON string
// "Failed to read directory: <reason>" when the directory cannot be opened.
// Symbolic links and entries whose status cannot be read are left out.
std::string read_directory(std::string_view path);

// The writer's pieces, byte for byte as the listing reply uses them.
namespace json {

// Appends `text` as a quoted JSON string. Bytes that are not valid UTF-8 become
// U+FFFD, one for each maximal invalid subpart.
void append_string(std::string& out, std::string_view text);

void append_unsigned(std::string& out, std::uint64_t value);

}  // namespace json

}  // namespace kestrova
