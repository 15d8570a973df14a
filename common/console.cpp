// console.cpp - see console.h.
#include "console.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

static const char* const DefaultServerAddress = "127.0.0.1";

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

void readServerAddress(const char* prompt, const char* noneText, char (&address)[AddressLength + 1])
{
    do
    {
        showPrompt(prompt);
        const std::string line = readLineOrExit();
        const std::string text = line.empty() ? DefaultServerAddress : line.substr(0, AddressLength);
        std::memcpy(address, text.c_str(), text.size() + 1);
    } while (std::strcmp(address, noneText) == 0);
}
