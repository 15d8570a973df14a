// printable.h - how netmessage shows the bytes a peer sent: printable
// ASCII as it is, every other byte escaped, so none can drive the terminal.
#pragma once

#include <cstddef>
#include <string>

// The bytes as text, each byte outside printable ASCII (0x20 to 0x7E)
// written as a visible escape such as \x1b or \xc3; every printable byte, a
// backslash included, stays.
std::string printableText(const char* bytes, std::size_t count);
