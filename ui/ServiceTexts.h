#pragma once
// The names the sheet shows for a service's state and error control, in the
// user's language. Entry names and paths keep the fixed English state names
// (CServiceInfo::StateName): the paths depend on them.
#include <windows.h>
#include <string>

std::wstring StateText(DWORD dwState);
// The four error controls by value; empty outside 0 to 3.
std::wstring ErrorControlText(DWORD dwErrorControl);
inline constexpr DWORD kErrorControlCount = 4;
