#pragma once
// Base64 of RFC 4648: standard alphabet, "=" padding, no line breaks. The coded lines of the
// group files use it.
#include <optional>
#include <string>
#include <string_view>

namespace wb {

std::string base64Encode(std::string_view bytes);
// Strict decoding: the length must be a multiple of 4, only the standard alphabet, padding only
// at the end. Anything else gives nothing.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace wb
