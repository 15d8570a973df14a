// printable.cpp - see printable.h.
#include "printable.h"

static const char* const HexDigits = "0123456789abcdef";
static const unsigned char FirstPrintable = 0x20;   // the blank
static const unsigned char LastPrintable = 0x7e;    // the tilde

std::string printableText(const char* bytes, std::size_t count)
{
    std::string text;
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte < FirstPrintable || byte > LastPrintable)
        {
            // NOTE: a peer could otherwise clear the screen, move the cursor
            // or retitle the window: with C0 escape sequences, with raw C1
            // controls (0x80 to 0x9f) in an 8-bit terminal, with C1 or
            // direction overrides encoded in UTF-8 in a UTF-8 one.
            text += "\\x";
            text += HexDigits[byte >> 4];
            text += HexDigits[byte & 0x0f];
        }
        else
            text += static_cast<char>(byte);
    }
    return text;
}
