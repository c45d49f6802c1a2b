#pragma once
// Values, field names and the default view written into the host's blocks:
// UTF-16 for the wide function, the code page for the 8-bit one, always cut
// to the block and ended by a NUL.
#include "plugin/ContentFields.h"

#include <string_view>

// The type written: ft_stringw (wide) or ft_string (8-bit) for a text,
// ft_numeric_32 for a number; ft_fieldempty, ft_nosuchfield as the value
// says, or ft_fieldempty when the block cannot hold the value at all.
int WriteValueW(const ContentValue& value, void* pFieldValue, int cbMax);
int WriteValueA(const ContentValue& value, void* pFieldValue, int cbMax);

// A text in the code page in a field of `cchMax` bytes, cut at a character
// boundary; false when nothing could be written (no field, no room).
bool CopyToAnsiField(char* pszField, int cchMax, std::wstring_view text);
