// A program that offers its clipboard data as an OLE data object that makes
// each format only when it is asked for, as office programs do.
//   oleowner EVENT LOG
// Offers the registered format "Corvel test offered format" (global memory)
// and appends a line to LOG each time the object is asked for data; takes
// its messages until the named event EVENT is set. Exit code 0, 1 for bad
// arguments, 2 when the object could not be put on the clipboard.
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <cstring>

namespace {

const char kBytes[] = "\x01\x02private\x00\x03";
const char* g_pszLog = nullptr;

void Note(const char* line)
{
    HANDLE file = ::CreateFileA(g_pszLog, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    ::WriteFile(file, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
    ::CloseHandle(file);
}

class Offered final : public IDataObject {
public:
    explicit Offered(UINT uFormat) : m_uFormat(uFormat) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = (riid == IID_IUnknown || riid == IID_IDataObject) ? this : nullptr;
        if (!*ppv)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(::InterlockedDecrement(&m_refs)); }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* m) override
    {
        if (!f || !m || f->cfFormat != m_uFormat || !(f->tymed & TYMED_HGLOBAL))
            return DV_E_FORMATETC;
        Note("GetData\r\n");
        HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE, sizeof(kBytes));
        if (!h)
            return E_OUTOFMEMORY;
        std::memcpy(::GlobalLock(h), kBytes, sizeof(kBytes));
        ::GlobalUnlock(h);
        m->tymed = TYMED_HGLOBAL;
        m->hGlobal = h;
        m->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* f) override
    {
        return f && f->cfFormat == m_uFormat ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        if (out)
            out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD dir, IEnumFORMATETC** e) override
    {
        if (dir != DATADIR_GET)
            return E_NOTIMPL;
        FORMATETC format = {static_cast<CLIPFORMAT>(m_uFormat), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        return ::SHCreateStdEnumFmtEtc(1, &format, e);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    LONG m_refs = 1;
    UINT m_uFormat;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 1;
    g_pszLog = argv[2];
    HANDLE hStop = ::OpenEventA(SYNCHRONIZE, FALSE, argv[1]);
    if (!hStop || FAILED(::OleInitialize(nullptr)))
        return 1;
    Offered data(::RegisterClipboardFormatW(L"Corvel test offered format"));
    if (FAILED(::OleSetClipboard(&data)))
        return 2;
    while (::MsgWaitForMultipleObjects(1, &hStop, FALSE, 60000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&msg);
    }
    if (::OleIsCurrentClipboard(&data) == S_OK)
        ::OleSetClipboard(nullptr);
    ::OleUninitialize();
    return 0;
}
