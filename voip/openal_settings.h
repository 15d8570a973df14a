// openal_settings.h - how the library's OpenAL Soft is set up for voip,
// before its first audio call.
// - Quiet: OpenAL Soft writes its own warnings and errors to the error
//   output (a device that did not open, a device left open at exit); voip
//   reports what matters in its own words, so the library's log is off,
//   unless the user has chosen a log level (ALSOFT_LOGLEVEL).
// - The user's settings win: OpenAL Soft reads the system's files, then the
//   user's own (~/.alsoftrc, then $XDG_CONFIG_HOME/alsoft.conf, by default
//   ~/.config/alsoft.conf), then the alsoft.conf beside the program, then
//   the file ALSOFT_CONF names; a later file overrides an earlier one key
//   by key. So unless ALSOFT_CONF is set already, it is set to the user's
//   own file, which is then read once more after the one beside the
//   program. Of a user with both of their files, the later one is read
//   again; the system's files stay below the program's.
// NOTE: on Windows OpenAL Soft reads alsoft.ini files from other places;
// there only the log level is set.
#pragma once

// Sets the process's environment for OpenAL Soft; call it first in main.
void useOpenALSettings();

// For the client, which never plays: the library opens a playback device
// with the recorder all the same, and an idle device on the audio daemon
// still streams silence, costing the daemon and the client a few per cent
// of a core while they wait. OpenAL Soft takes its playback device from
// the first backend in its driver list that plays and its capture device
// from the first that records; its null backend plays to nothing and
// records nothing. So null goes first: playback to nothing, capture from
// the list the user chose (ALSOFT_DRIVERS, else the "drivers" line of the
// files the library reads), else from the library's own order (a list
// ending in a comma). Call it before the library's first audio call.
void useNoPlaybackDevice();
