#pragma once
// The fields of a panel entry that come from a service's executable.
#include <windows.h>

// Zero, with both creation and last-write times at all ones (no time).
void ClearFindData(WIN32_FIND_DATAW* pFindData);

// The times and size of an entry, kept from the listing's first call to the
// host's request for that entry.
struct ExecutableFields {
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    // The risks of the command line and its program (kRiskUnquotedPath,
    // kRiskWritableProgram), and why the program's access lists could not
    // be read (0 when they were, or no program was found).
    DWORD dwPathRisk;
    DWORD dwProgramError;
};
// The fields of an entry no file stands behind.
ExecutableFields ClearedFields() noexcept;
ExecutableFields FieldsOf(const WIN32_FILE_ATTRIBUTE_DATA& file) noexcept;
// Clears the entry and sets the fields.
void ApplyFields(const ExecutableFields& fields, WIN32_FIND_DATAW* pFindData) noexcept;
