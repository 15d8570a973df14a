// console.h - the console programs' readers, and how they echo text from
// outside. A prompt is flushed before input is read; end of input at a
// question ends the program at once with status 0, so no role starts on a
// default answer.
#pragma once

#include <string>

// Prints the prompt (no line end) and flushes it.
void showPrompt(const char* prompt);

// Reads one line without its terminator. At end of input: exit(0).
std::string readLineOrExit();

// First character of the typed line ('\n' for an empty line); the rest of
// the line is discarded. At end of input: exit(0).
char readAnswer();

// Reads and discards one line. At end of input it returns at once.
void waitForLine();

// Length of the address text, the 15 characters an sfIpAddress holds.
constexpr std::size_t AddressLength = 15;

// The server address prompt: shows the prompt and reads a line into
// address, at most its first 15 characters as typed, zero-terminated; an
// empty line gives "127.0.0.1". While the text equals noneText the prompt
// is shown again. At end of input: exit(0).
// Returns false when the line was longer than the field. Its first 15
// characters are then in address, but they are not what was typed and may
// name another machine ("192.168.100.1234" cut to 192.168.100.123), so the
// caller treats such a text as a name that resolves to nothing.
[[nodiscard]] bool readServerAddress(const char* prompt, const char* noneText, char (&address)[AddressLength + 1]);

// Bytes from outside the program (a peer's message, a typed name) as text
// that cannot drive the terminal: each byte outside printable ASCII (0x20
// to 0x7E) written as a visible escape such as \x1b or \xc3; every
// printable byte, a backslash included, stays.
std::string printableText(const char* bytes, std::size_t count);
