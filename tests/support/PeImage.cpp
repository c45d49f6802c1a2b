/*
 * Reads a PE file into memory and walks its headers by file offset, where the loader would go by
 * address. ReadPeImage drives it: the layout comes first, since the import and export readers need
 * its section table to turn an RVA into a file offset. Structures and texts are reached through
 * bounds-checked accessors that give null or an empty text, so a damaged table ends a walk or
 * leaves entries out. NonSystemImports works apart from this, on DLL names alone.
 */
#include "support/PeImage.h"

#include "platform/Handles.h"

#include <algorithm>
#include <cstring>

namespace testbed {

namespace {

// A file read whole; every read is checked against its size.
class ImageFile {
public:
    explicit ImageFile(const std::string& path)
    {
        corvel::UniqueFile file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING, 0, nullptr));
        if (!file)
            return;
        DWORD high = 0;
        DWORD size = ::GetFileSize(file.get(), &high);
        // A nonzero high half means 4 GB or more. Anything above 256 MB leaves the image empty,
        // just like a file that could not be opened.
        if (size == INVALID_FILE_SIZE || high || size > 256u * 1024 * 1024)
            return;
        m_bytes.resize(size);
        DWORD read = 0;
        // A short read counts as a failure, so the buffer holds the whole file or nothing.
        if (!::ReadFile(file.get(), m_bytes.data(), size, &read, nullptr) || read != size)
            m_bytes.clear();
    }

    template <class T> const T* At(size_t offset, size_t count = 1) const
    {
        // Subtracting and dividing, not adding and multiplying, keeps huge values from the file
        // from wrapping round. With 100 bytes, offset 90 and T a DWORD, (100 - 90) / 4 = 2: a
        // count of 2 passes, 3 gives null.
        if (offset > m_bytes.size() || count > (m_bytes.size() - offset) / sizeof(T))
            return nullptr;
        return reinterpret_cast<const T*>(m_bytes.data() + offset);
    }

    // A NUL-terminated text inside the file, or empty.
    std::string Text(size_t offset) const
    {
        if (offset >= m_bytes.size())
            return {};
        const char* start = reinterpret_cast<const char*>(m_bytes.data() + offset);
        // The search stops at the end of the file, so a text that lacks its NUL comes back empty.
        const void* end = std::memchr(start, 0, m_bytes.size() - offset);
        return end ? std::string(start, static_cast<const char*>(end)) : std::string();
    }

    bool Empty() const { return m_bytes.empty(); }

private:
    std::vector<BYTE> m_bytes;
};

// Borrows `sections` from the ImageFile's buffer, so it must not outlive that file.
struct Layout {
    const IMAGE_SECTION_HEADER* sections = nullptr;
    WORD sectionCount = 0;
    IMAGE_DATA_DIRECTORY imports = {};
    IMAGE_DATA_DIRECTORY exports = {};
    bool is64 = false;

    // The file offset of an address of the loaded image, or 0 when no
    // section holds it.
    size_t Offset(DWORD rva) const
    {
        for (WORD i = 0; i < sectionCount; ++i) {
            const IMAGE_SECTION_HEADER& s = sections[i];
            DWORD size = std::max(s.Misc.VirtualSize, s.SizeOfRawData);
            // The first comparison keeps the unsigned subtraction from wrapping. A section at
            // 0x2000 whose raw data starts at 0x600 turns 0x2010 into 0x610.
            if (rva >= s.VirtualAddress && rva - s.VirtualAddress < size)
                return s.PointerToRawData + (rva - s.VirtualAddress);
        }
        return 0;
    }
};

// Checks each header before using it to find the next. True means that the whole section table
// lies inside the file; the import and export directories are not yet checked.
bool ReadLayout(const ImageFile& file, Layout& layout)
{
    const auto* dos = file.At<IMAGE_DOS_HEADER>(0);
    if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew < 0)
        return false;
    size_t nt = static_cast<size_t>(dos->e_lfanew);
    const auto* signature = file.At<DWORD>(nt);
    const auto* header = file.At<IMAGE_FILE_HEADER>(nt + sizeof(DWORD));
    if (!signature || *signature != IMAGE_NT_SIGNATURE || !header)
        return false;
    size_t optional = nt + sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER);
    const auto* magic = file.At<WORD>(optional);
    if (!magic)
        return false;
    const IMAGE_DATA_DIRECTORY* dirs = nullptr;
    DWORD dirCount = 0;
    // The two forms of the optional header place the directories and their count at different
    // offsets, so this magic decides which structure to read.
    if (*magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        const auto* o = file.At<IMAGE_OPTIONAL_HEADER64>(optional);
        if (!o)
            return false;
        layout.is64 = true;
        dirs = o->DataDirectory;
        dirCount = o->NumberOfRvaAndSizes;
    } else if (*magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        const auto* o = file.At<IMAGE_OPTIONAL_HEADER32>(optional);
        if (!o)
            return false;
        dirs = o->DataDirectory;
        dirCount = o->NumberOfRvaAndSizes;
    } else {
        return false;
    }
    // A directory beyond the image's own count stays zero, and its reader then returns at once.
    // With a count of 1 only the exports (index 0) are taken.
    if (dirCount > IMAGE_DIRECTORY_ENTRY_EXPORT)
        layout.exports = dirs[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (dirCount > IMAGE_DIRECTORY_ENTRY_IMPORT)
        layout.imports = dirs[IMAGE_DIRECTORY_ENTRY_IMPORT];
    layout.sectionCount = header->NumberOfSections;
    // The section table follows the optional header, whose size is taken from the file header
    // because it need not equal that of the structure.
    layout.sections = file.At<IMAGE_SECTION_HEADER>(optional + header->SizeOfOptionalHeader, layout.sectionCount);
    return layout.sections != nullptr;
}

// One DLL's lookup table: names (a hint, then the text) or ordinals, in
// 32- or 64-bit entries, up to a zero entry.
void ReadImportedFunctions(const ImageFile& file, const Layout& layout, DWORD table, const std::string& dll,
                           PeImage& image)
{
    size_t offset = table ? layout.Offset(table) : 0;
    const size_t entrySize = layout.is64 ? sizeof(ULONGLONG) : sizeof(DWORD);
    for (; offset; offset += entrySize) {
        ULONGLONG entry = 0;
        if (layout.is64) {
            const auto* e = file.At<ULONGLONG>(offset);
            entry = e ? *e : 0;
        } else {
            const auto* e = file.At<DWORD>(offset);
            entry = e ? *e : 0;
        }
        if (!entry)
            return;
        const ULONGLONG ordinalFlag = layout.is64 ? IMAGE_ORDINAL_FLAG64 : IMAGE_ORDINAL_FLAG32;
        // The top bit marks an import by ordinal, with the number in the low 16 bits: 0x80000010
        // in a 32-bit image becomes "#16".
        if (entry & ordinalFlag) {
            std::string ordinal = std::to_string(entry & 0xFFFF);
            image.imports.push_back({dll, ordinal.insert(0, 1, '#')});
        } else if (size_t hint = layout.Offset(static_cast<DWORD>(entry))) {
            image.imports.push_back({dll, file.Text(hint + sizeof(WORD))});
        }
    }
}

void ReadImports(const ImageFile& file, const Layout& layout, PeImage& image)
{
    if (!layout.imports.VirtualAddress)
        return;
    size_t offset = layout.Offset(layout.imports.VirtualAddress);
    // The walk ends at a descriptor without a name or where the file runs out. A name that no
    // section holds skips that DLL only.
    for (const IMAGE_IMPORT_DESCRIPTOR* d; offset && (d = file.At<IMAGE_IMPORT_DESCRIPTOR>(offset)) && d->Name;
         offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        size_t name = layout.Offset(d->Name);
        if (!name)
            continue;
        image.importDlls.push_back(file.Text(name));
        // OriginalFirstThunk comes first because FirstThunk may hold bound addresses instead of
        // names. Where a linker left the former out, the latter has the lookup entries on disk.
        ReadImportedFunctions(file, layout, d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk,
                              image.importDlls.back(), image);
    }
}

void ReadExports(const ImageFile& file, const Layout& layout, PeImage& image)
{
    if (!layout.exports.VirtualAddress)
        return;
    size_t offset = layout.Offset(layout.exports.VirtualAddress);
    const auto* dir = offset ? file.At<IMAGE_EXPORT_DIRECTORY>(offset) : nullptr;
    if (!dir)
        return;
    auto text = [&](DWORD rva) {
        size_t at = layout.Offset(rva);
        return at ? file.Text(at) : std::string();
    };
    image.moduleName = text(dir->Name);
    const auto* functions = file.At<DWORD>(layout.Offset(dir->AddressOfFunctions), dir->NumberOfFunctions);
    const auto* names = file.At<DWORD>(layout.Offset(dir->AddressOfNames), dir->NumberOfNames);
    const auto* ordinals = file.At<WORD>(layout.Offset(dir->AddressOfNameOrdinals), dir->NumberOfNames);
    // The name arrays matter only when there are names: a module may export by ordinal alone.
    if (!functions || (dir->NumberOfNames && (!names || !ordinals)))
        return;
    // The count is bounded by the file size by now, since At found room for that many entries.
    std::vector<bool> named(dir->NumberOfFunctions);
    for (DWORD i = 0; i < dir->NumberOfNames; ++i) {
        // This is an index into `functions`, without the base: with Base 1, index 4 is ordinal 5.
        WORD index = ordinals[i];
        if (index >= dir->NumberOfFunctions)
            continue;
        named[index] = true;
        image.exports.push_back({dir->Base + index, text(names[i]), functions[index]});
    }
    for (DWORD index = 0; index < dir->NumberOfFunctions; ++index) {
        // What no name reached is exported by ordinal only. A zero address marks a gap in the
        // numbering, not an export.
        if (!named[index] && functions[index])
            image.exports.push_back({dir->Base + index, {}, functions[index]});
    }
    // One ordinal may carry several names, so the name breaks ties and keeps the order fixed.
    std::sort(image.exports.begin(), image.exports.end(), [](const PeExport& a, const PeExport& b) {
        return a.ordinal != b.ordinal ? a.ordinal < b.ordinal : a.name < b.name;
    });
}

} // namespace

// `valid` depends on the headers and section table only; missing or cut-off import and export
// tables just leave their lists empty or partial.
PeImage ReadPeImage(const std::string& path)
{
    PeImage image;
    ImageFile file(path);
    Layout layout;
    if (file.Empty() || !ReadLayout(file, layout))
        return image;
    image.valid = true;
    image.is64 = layout.is64;
    ReadImports(file, layout, image);
    ReadExports(file, layout, image);
    return image;
}

std::vector<std::string> NonSystemImports(const std::vector<std::string>& dlls)
{
    char system[MAX_PATH] = {};
    UINT n = ::GetSystemDirectoryA(system, MAX_PATH);
    // If the system folder cannot be found, `folder` stays empty and every DLL is reported as
    // foreign.
    std::string folder = n && n < MAX_PATH ? std::string(system, n) + "\\" : std::string();
    std::vector<std::string> foreign;
    for (const std::string& dll : dlls) {
        bool runtime = dll.size() >= 3 && ::CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, dll.c_str(), 3,
                                                           "lib", 3) == CSTR_EQUAL;
        // A name with a separator or a colon is not looked up, because joined to the folder it
        // could lead elsewhere.
        bool present = !folder.empty() && !dll.empty() && dll.find_first_of("\\/:") == std::string::npos &&
                       ::GetFileAttributesA((folder + dll).c_str()) != INVALID_FILE_ATTRIBUTES;
        if (runtime || !present)
            foreign.push_back(dll);
    }
    return foreign;
}

} // namespace testbed
