#pragma once
// AppEnvironmentFile: NAME=VALUE lines in UTF-8 (a byte order mark allowed,
// blank lines and lines starting with # skipped), applied after the
// service's own environment and before AppEnvironmentExtra.
#include <windows.h>
#include <string>
#include <utility>
#include <vector>

namespace corvel::runwrap {

// 0 with the entries in their order, values not yet expanded; or the Win32
// error with `reason`: the file's own, or ERROR_INVALID_DATA for a line that
// is no NAME=VALUE, text that is not UTF-8, or a file over 1 MiB.
DWORD ReadEnvironmentFile(const std::wstring& path, std::vector<std::pair<std::wstring, std::wstring>>& entries,
                          std::wstring& reason);

} // namespace corvel::runwrap
