#pragma once
// The settings file's bytes on disk, read and written by our own file code
// (the XML engine only ever sees bytes): whole reads, a copy of a file that
// could not be parsed, and saves that never leave a cut or lost file.
#include <string>

namespace corvel {

enum class SettingsRead {
    Missing,    // no such file: nothing to keep
    Read,       // the whole file is in the bytes
    TooLarge,   // larger than any settings file a person writes
    Unreadable, // there, but it cannot be read (locked, access denied)
};

SettingsRead ReadSettingsBytes(const std::wstring& path, std::string& bytes);

// Keeps the file as `path` + ".bad", replacing an older copy.
bool KeepBadCopy(const std::wstring& path);

// Writes `bytes` as the file at `path`. A new file beside it replaces it in
// one step, keeping the old file's attributes and access rights; where no
// file can be created beside it, the old file is written in place. A file
// the user made read-only is left alone. False when nothing was written:
// the previous file is then as it was.
bool WriteSettingsBytes(const std::wstring& path, const std::string& bytes);

} // namespace corvel
