#pragma once
// The user's OLE clipboard, put back as its owner offered it: the formats
// listed when it was kept, each asked of the owner's data object only when
// someone pastes it, never rendered on the owner's behalf beforehand.
#include <windows.h>
#include <objidl.h>

namespace corvel {

// A data object that lists what `snapshot` (OleGetClipboard's object, taken
// while the owner's data was still on the clipboard) lists now and forwards
// each request to it. E_OUTOFMEMORY, or what the enumeration failed with.
HRESULT CreateKeptDataObject(IDataObject* snapshot, IDataObject** result) noexcept;

} // namespace corvel
