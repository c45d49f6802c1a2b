#pragma once
// The columns benchmark: a panel with the default view's columns, every cell
// read as the host reads it, against the plain listing of the same panel.
#include <windows.h>

// Times both on the loaded module, best of `rounds`, turn about; prints a
// line naming "columns" and the ratio with its goal. False when the module
// has no content functions.
bool CompareColumns(HMODULE module, int rounds, const char* folder);
