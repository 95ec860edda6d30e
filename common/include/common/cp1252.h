#pragma once
// The one codec between UTF-8 (inside the program) and Windows-1252 (files and wire).
#include <cstdint>
#include <string>

namespace common {

// Bytes that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to U+0081 etc.
std::string cp1252ToUtf8(const std::string &bytes);
// The character of one Windows-1252 byte, and a character appended to UTF-8 text.
uint32_t cp1252CodePoint(unsigned char byte);
void appendUtf8(std::string &out, uint32_t codePoint);
// The character of the UTF-8 text at text[i]; i moves past it. A byte that starts no complete
// sequence is taken alone: false, with the byte's value as the character (Latin-1).
bool decodeUtf8(const std::string &text, size_t &i, uint32_t &codePoint);
// Characters without a Windows-1252 form become '?'. Invalid UTF-8 bytes are taken as Latin-1.
std::string utf8ToCp1252(const std::string &text);

}  // namespace common
