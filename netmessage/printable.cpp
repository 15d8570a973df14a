// printable.cpp - see printable.h.
#include "printable.h"

static const char* const HexDigits = "0123456789abcdef";

std::string printableText(const char* bytes, std::size_t count)
{
    std::string text;
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x20 || byte == 0x7f)
        {
            // NOTE: a peer could otherwise clear the screen, move the cursor
            // or retitle the window with escape sequences.
            text += "\\x";
            text += HexDigits[byte >> 4];
            text += HexDigits[byte & 0x0f];
        }
        else
            text += static_cast<char>(byte);
    }
    return text;
}
