// printable.h - how netmessage shows the bytes a peer sent: as they are,
// except control bytes, which would drive the terminal.
#pragma once

#include <cstddef>
#include <string>

// The bytes as text, each control byte (below 0x20, and 0x7F) written as a
// visible escape such as \x1b; every other byte, a backslash included, stays.
std::string printableText(const char* bytes, std::size_t count);
