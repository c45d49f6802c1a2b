#include "host/KeptDataObject.h"

#include "platform/ComPtr.h"

#include <new>
#include <vector>

namespace corvel {

namespace {

// More formats than any program offers: a data object that never ends its
// list is not followed further.
constexpr size_t kMaxFormats = 256;

using Formats = std::vector<FORMATETC>;

// IUnknown for an object of one interface, made with one reference.
template <class Interface>
class CUnknownOf : public Interface {
public:
    explicit CUnknownOf(REFIID iid) noexcept : m_iid(iid) {}
    CUnknownOf(const CUnknownOf&) = delete;
    CUnknownOf& operator=(const CUnknownOf&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = (riid == IID_IUnknown || riid == m_iid) ? static_cast<Interface*>(this) : nullptr;
        if (!*ppv)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        LONG refs = ::InterlockedDecrement(&m_refs);
        if (refs == 0)
            delete this;
        return static_cast<ULONG>(refs);
    }

protected:
    virtual ~CUnknownOf() = default;

private:
    const IID& m_iid;
    LONG m_refs = 1;
};

class CFormatList final : public CUnknownOf<IEnumFORMATETC> {
public:
    CFormatList(const Formats& formats, size_t position)
        : CUnknownOf(IID_IEnumFORMATETC), m_formats(formats), m_position(position)
    {
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, FORMATETC* formats, ULONG* fetched) override
    {
        if (!formats || (count > 1 && !fetched))
            return E_POINTER;
        ULONG n = 0;
        for (; n < count && m_position < m_formats.size(); ++n)
            formats[n] = m_formats[m_position++];
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        m_position = count > m_formats.size() - m_position ? m_formats.size() : m_position + count;
        return m_position < m_formats.size() ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        m_position = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** copy) override
    {
        if (!copy)
            return E_POINTER;
        *copy = new (std::nothrow) CFormatList(m_formats, m_position);
        return *copy ? S_OK : E_OUTOFMEMORY;
    }

private:
    Formats m_formats;
    size_t m_position;
};

class CKeptDataObject final : public CUnknownOf<IDataObject> {
public:
    CKeptDataObject(IDataObject* snapshot, Formats formats)
        : CUnknownOf(IID_IDataObject), m_snapshot(ComPtr<IDataObject>::retain(snapshot)), m_formats(std::move(formats))
    {
    }

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        return Forward(format, [&] { return m_snapshot->GetData(format, medium); });
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) override
    {
        return Forward(format, [&] { return m_snapshot->GetDataHere(format, medium); });
    }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override
    {
        return format && Listed(*format) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override
    {
        if (!in || !out)
            return E_INVALIDARG;
        *out = *in;
        out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** list) override
    {
        if (!list)
            return E_POINTER;
        *list = nullptr;
        if (direction != DATADIR_GET)
            return E_NOTIMPL;
        try {
            *list = new CFormatList(m_formats, 0);
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    bool Listed(const FORMATETC& format) const noexcept
    {
        for (const FORMATETC& f : m_formats) {
            if (f.cfFormat == format.cfFormat && (f.tymed & format.tymed) && f.dwAspect == format.dwAspect)
                return true;
        }
        return false;
    }

    // Where the snapshot no longer reaches the owner's object it reads the
    // clipboard, which is this object again: such a request fails rather
    // than going round.
    template <class F>
    HRESULT Forward(const FORMATETC* format, F call)
    {
        if (!format || !Listed(*format))
            return DV_E_FORMATETC;
        if (m_bForwarding)
            return DV_E_FORMATETC;
        m_bForwarding = true;
        HRESULT hr = call();
        m_bForwarding = false;
        return hr;
    }

    ComPtr<IDataObject> m_snapshot;
    Formats m_formats;
    bool m_bForwarding = false;
};

} // namespace

HRESULT CreateKeptDataObject(IDataObject* snapshot, IDataObject** result) noexcept
{
    if (!snapshot || !result)
        return E_POINTER;
    *result = nullptr;
    try {
        ComPtr<IEnumFORMATETC> list;
        HRESULT hr = snapshot->EnumFormatEtc(DATADIR_GET, list.put());
        if (FAILED(hr) || !list)
            return FAILED(hr) ? hr : E_FAIL;
        Formats formats;
        FORMATETC format{};
        ULONG fetched = 0;
        while (formats.size() < kMaxFormats && list->Next(1, &format, &fetched) == S_OK && fetched == 1) {
            // A format for one target device only is not offered again: the
            // device's description belongs to the enumeration.
            if (format.ptd) {
                ::CoTaskMemFree(format.ptd);
                continue;
            }
            formats.push_back(format);
        }
        // Binds the snapshot to the owner's own object while it is still
        // on the clipboard: a request for no format at all renders nothing.
        FORMATETC none{};
        none.dwAspect = DVASPECT_CONTENT;
        none.lindex = -1;
        STGMEDIUM empty{};
        snapshot->GetDataHere(&none, &empty);
        *result = new CKeptDataObject(snapshot, std::move(formats));
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

} // namespace corvel
