// console.cpp - see console.h.
#include "console.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

static const char* const DefaultServerAddress = "127.0.0.1";
static const char* const HexDigits = "0123456789abcdef";
static const unsigned char FirstPrintable = 0x20;   // the blank
static const unsigned char LastPrintable = 0x7e;    // the tilde

void showPrompt(const char* prompt)
{
    std::cout << prompt << std::flush;
}

std::string readLineOrExit()
{
    std::string line;
    if (!std::getline(std::cin, line))
        std::exit(0);               // end of input: nobody is left to answer
    return line;
}

char readAnswer()
{
    const std::string line = readLineOrExit();
    return line.empty() ? '\n' : line[0];
}

void waitForLine()
{
    std::string ignored;
    std::getline(std::cin, ignored);
}

bool readServerAddress(const char* prompt, const char* noneText, char (&address)[AddressLength + 1])
{
    bool fits = true;
    do
    {
        showPrompt(prompt);
        const std::string line = readLineOrExit();
        const std::string text = line.empty() ? DefaultServerAddress : line.substr(0, AddressLength);
        std::memcpy(address, text.c_str(), text.size() + 1);
        fits = line.size() <= AddressLength;
    } while (std::strcmp(address, noneText) == 0);
    return fits;
}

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
