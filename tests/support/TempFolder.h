#pragma once
// A folder of a test's own under the temporary folder, removed again with
// everything in it; and whole-file reads and writes.
#include <windows.h>
#include <string>
#include <vector>

namespace testbed {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool valid() const noexcept { return !m_strPath.empty(); }
    // Ends in a backslash.
    const std::string& Path() const noexcept { return m_strPath; }
    std::string File(const std::string& name) const { return m_strPath + name; }
    // The names of the files and folders in it, sorted.
    std::vector<std::string> Names() const;

private:
    std::string m_strPath;
};

// Empties a folder and removes it; read-only files too.
void RemoveTree(const std::string& folder);

bool WriteFileBytes(const std::string& path, const std::string& bytes);
// Empty when the file cannot be read.
std::string ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);

} // namespace testbed
