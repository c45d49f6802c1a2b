#pragma once
// A picture of a window as the screen shows it, saved as a PNG file.
#include <windows.h>
#include <string>

// false when the window could not be read or the file not written.
bool SaveWindowPng(HWND hWnd, const std::wstring& strPath);
