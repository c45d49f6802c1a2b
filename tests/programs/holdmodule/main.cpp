// A process that ends with a module still loaded, as a host does that exits
// without unloading its plugins.
//   holdmodule MODULE FILE TEXT
// Loads MODULE, then writes TEXT to FILE, then ends without FreeLibrary:
// whatever the module writes while the process ends lands over TEXT.
// Exit code 0, or 2 when the module could not be loaded, 3 when FILE could
// not be written.
#include <windows.h>

#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 1;
    if (!::LoadLibraryA(argv[1]))
        return 2;
    HANDLE file = ::CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 3;
    DWORD written = 0;
    BOOL ok = ::WriteFile(file, argv[3], static_cast<DWORD>(std::strlen(argv[3])), &written, nullptr);
    ::CloseHandle(file);
    return ok ? 0 : 3;
}
