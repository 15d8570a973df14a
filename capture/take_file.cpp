// take_file.cpp - see take_file.h.
#include "take_file.h"

#include <SFML/Audio/SoundBuffer.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

static const char* const TemporaryPrefix = ".capture-saving-";  // then a number and the name, extension last
static const int PollMilliseconds = 50;                         // how often an unread pipe is tried again

// NOTE: the library calls a save done once the file is open; it does not
// check its writes. On a disk that fills the file is cut short, and a
// device such as /dev/full takes nothing at all, both after a "success".
// So the file is read back with the library, which knows every format it
// writes, and must hold as many samples, channels and samples per second as
// the take.
static bool savedAndReadBack(const sfSoundBuffer* take, const std::string& path)
{
    if (sfSoundBuffer_saveToFile(take, path.c_str()) != sfTrue)
        return false;
    sfSoundBuffer* saved = sfSoundBuffer_createFromFile(path.c_str());
    if (saved == NULL)
        return false;
    const bool same = sfSoundBuffer_getSampleCount(saved) == sfSoundBuffer_getSampleCount(take) &&
                      sfSoundBuffer_getChannelCount(saved) == sfSoundBuffer_getChannelCount(take) &&
                      sfSoundBuffer_getSampleRate(saved) == sfSoundBuffer_getSampleRate(take);
    sfSoundBuffer_destroy(saved);
    return same;
}

// A name in the folder that no file has yet. It ends in the target's own
// name, so that the library picks the format from the same extension.
static fs::path unusedNameBeside(const fs::path& folder, const fs::path& target)
{
    for (unsigned number = 0;; ++number)
    {
        const fs::path candidate = folder / (TemporaryPrefix + std::to_string(number) + "-" + target.filename().string());
        std::error_code error;
        if (!fs::exists(fs::symlink_status(candidate, error)))
            return candidate;
    }
}

// Replaces an existing regular file only with a whole, checked new one: a
// rename within one folder swaps the two at once (what mv and editors do).
static SaveOutcome replaceRegularFile(const sfSoundBuffer* take, const fs::path& name)
{
    std::error_code error;
    const fs::path target = fs::canonical(name, error);    // through links: the link stays a link
    if (error)
        return {SaveOutcome::NotSaved, 0};
    // A file the user may not write is not replaced behind its back.
    std::FILE* writable = std::fopen(target.string().c_str(), "r+b");
    if (writable == NULL)
        return {SaveOutcome::NotSaved, 0};
    std::fclose(writable);

    // A folder where no new file may be made (the file in it may still be
    // writable) leaves only the file itself, written in place as before.
    const fs::path temporary = unusedNameBeside(target.parent_path(), target);
    std::FILE* reserved = std::fopen(temporary.string().c_str(), "wb");
    if (reserved == NULL)
    {
        const bool forbidden = errno == EACCES || errno == EPERM;
        return {forbidden && savedAndReadBack(take, target.string()) ? SaveOutcome::Saved : SaveOutcome::NotSaved, 0};
    }
    std::fclose(reserved);

    bool replaced = savedAndReadBack(take, temporary.string());
    if (replaced)
    {
        fs::permissions(temporary, fs::status(target, error).permissions(), error);
        fs::rename(temporary, target, error);
        replaced = !error;
    }
    if (!replaced)
        fs::remove(temporary, error);
    return {replaced ? SaveOutcome::Saved : SaveOutcome::NotSaved, 0};
}

#ifndef _WIN32

// Opens a pipe or device for writing. A pipe without a reader is tried
// again until the bound: opening it the usual way would wait for ever.
static int openWithin(const fs::path& target, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;)
    {
        const int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0 || errno != ENXIO || std::chrono::steady_clock::now() >= deadline)
            return fd;
        std::this_thread::sleep_for(std::chrono::milliseconds(PollMilliseconds));
    }
}

// Writes every byte, waiting at most the bound each time the target takes
// nothing (a reader that stopped reading).
static bool writeAll(int fd, const char* bytes, std::size_t count, int seconds)
{
    while (count > 0)
    {
        const ssize_t written = write(fd, bytes, count);
        if (written > 0)
        {
            bytes += written;
            count -= static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno != EAGAIN)
            return false;       // the reader left (EPIPE), the device is full, ...
        pollfd ready = {fd, POLLOUT, 0};
        if (poll(&ready, 1, seconds * 1000) <= 0)
            return false;
    }
    return true;
}

// The file's bytes, sent to the target. False when it never opened or did
// not take them all.
static SaveOutcome::Kind sendFile(const fs::path& file, const fs::path& target, std::uintmax_t* sent)
{
    const int fd = openWithin(target, PipeWaitSeconds);
    if (fd < 0)
        return errno == ENXIO ? SaveOutcome::NoReader : SaveOutcome::NotSaved;
    // NOTE: a reader that leaves makes the next write raise SIGPIPE, which
    // would end the program and the take with it; the write fails instead.
    void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
    std::ifstream in(file, std::ios::binary);
    char buffer[16384];
    bool whole = true;
    while (whole && in.read(buffer, sizeof buffer).gcount() > 0)
    {
        whole = writeAll(fd, buffer, static_cast<std::size_t>(in.gcount()), PipeWaitSeconds);
        if (whole)
            *sent += static_cast<std::uintmax_t>(in.gcount());
    }
    whole = close(fd) == 0 && whole && in.eof();
    std::signal(SIGPIPE, previous);
    return whole ? SaveOutcome::Sent : SaveOutcome::NotSaved;
}

#else

// Windows has no pipe in the file system that a program could wait on: the
// device is written as a file.
static SaveOutcome::Kind sendFile(const fs::path& file, const fs::path& target, std::uintmax_t* sent)
{
    std::ifstream in(file, std::ios::binary);
    std::ofstream out(target, std::ios::binary);
    char buffer[16384];
    while (out && in.read(buffer, sizeof buffer).gcount() > 0)
    {
        if (out.write(buffer, in.gcount()))
            *sent += static_cast<std::uintmax_t>(in.gcount());
    }
    out.close();
    return out && in.eof() ? SaveOutcome::Sent : SaveOutcome::NotSaved;
}

#endif

// A pipe or device cannot be read back (a pipe's bytes are gone once read,
// a device gives back something else), and the library's formats seek back
// to finish their headers, which a pipe cannot. So the take is made whole
// and read back as a regular file first, then copied.
static SaveOutcome sendToDevice(const sfSoundBuffer* take, const fs::path& target)
{
    std::error_code error;
    const fs::path temporary = unusedNameBeside(fs::temp_directory_path(error), target);
    SaveOutcome outcome = {SaveOutcome::NotSaved, 0};
    if (!error && savedAndReadBack(take, temporary.string()))
        outcome.kind = sendFile(temporary, target, &outcome.bytes);
    fs::remove(temporary, error);
    return outcome;
}

SaveOutcome saveTakeToFile(const sfSoundBuffer* take, const std::string& fileName)
{
    // A take without a sample has no rate: the library would write a header
    // that declares 0 Hz, which no player opens. No file is made.
    if (sfSoundBuffer_getSampleCount(take) == 0)
        return {SaveOutcome::NotSaved, 0};

    std::error_code error;
    const fs::file_status status = fs::status(fileName, error);     // through links
    switch (status.type())
    {
    case fs::file_type::regular:
        return replaceRegularFile(take, fileName);
    case fs::file_type::fifo:
    case fs::file_type::character:
    case fs::file_type::block:
        return sendToDevice(take, fileName);
    default:
        // No such file yet (or a folder, an empty name, ...): the library
        // writes it, or says why it cannot.
        return {savedAndReadBack(take, fileName) ? SaveOutcome::Saved : SaveOutcome::NotSaved, 0};
    }
}
