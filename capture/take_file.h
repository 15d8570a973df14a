// take_file.h - saving a take so that what the user is told is what the
// file holds: the file read back with the library before the save counts,
// an existing file replaced only by a whole new one, and no wait without an
// end on a pipe or a device.
#pragma once

#include <SFML/Audio/Types.h>

#include <cstdint>
#include <string>

// How long a pipe may go without a program reading from it: for its
// opening, and between two parts of the sound.
const int PipeWaitSeconds = 5;

struct SaveOutcome
{
    enum Kind
    {
        Saved,          // the file holds the take: it was read back
        Sent,           // a pipe or device took every byte; such a target cannot be read back
        NoReader,       // a pipe that no program read from in time: not saved
        NotSaved,       // nothing, or not the whole take, was saved
    };
    Kind kind;
    std::uintmax_t bytes;   // for Sent: how many
};

// Saves the take under the name, in the format its extension names.
// - A name of no file yet: the library writes it, and it is read back.
// - An existing regular file (also through a link): the take goes to a
//   file of its own in the same folder, which replaces the old file, with
//   the old file's permissions, only once it has been read back; until
//   then the old file stays as it was.
// - A pipe or a device: the take is made and read back in the temporary
//   folder, then its bytes are written to the target, which is not read
//   back. A pipe waits for a reader at most PipeWaitSeconds.
// A take without a sample is never saved.
SaveOutcome saveTakeToFile(const sfSoundBuffer* take, const std::string& fileName);
