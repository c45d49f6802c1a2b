/*
 * Turns MSXML's COM calls into plain strings, flags and XmlNode values: a COM call that fails
 * comes back as an empty node, an empty string or false, so callers can chain calls and test the
 * result. Create has to succeed before a document is of use. Bytes then go in through LoadBytes
 * and come out through SaveBytes, each by way of a stream in memory. A node made by the document
 * is not part of its tree until Append or InsertBefore places it.
 */
#include "config/XmlDocument.h"

#include <oleauto.h>

namespace corvel {

namespace {

// DOMDocument, the version-independent MSXML document class.
constexpr CLSID kClsidDomDocument = {0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr IID kIidXmlDomDocument = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
// In-process server, in-process handler or local server.
constexpr DWORD kClassContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// Owns one BSTR and frees it at the end of its scope. It can't be copied, since two owners would
// free the same string twice.
class Bstr {
public:
    Bstr() noexcept = default;
    explicit Bstr(const wchar_t* text) : m_b(::SysAllocString(text)) {}
    // Counts the length, so a null character inside the text doesn't cut it. Empty text still
    // gives a BSTR that is not null; a null one means the allocation failed, which is what callers
    // test for.
    explicit Bstr(const std::wstring& text)
        : m_b(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))
    {
    }
    ~Bstr() { ::SysFreeString(m_b); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    BSTR get() const noexcept { return m_b; }
    // For out parameters: the callee overwrites the pointer without freeing it, so the old string
    // has to go first.
    BSTR* put() noexcept
    {
        ::SysFreeString(m_b);
        m_b = nullptr;
        return &m_b;
    }
    std::wstring str() const { return m_b ? std::wstring(m_b, ::SysStringLen(m_b)) : std::wstring(); }

private:
    BSTR m_b = nullptr;
};

// A VARIANT that borrows a BSTR for the length of one call.
VARIANT BorrowedString(const Bstr& text) noexcept
{
    // Must not be passed to VariantClear: the Bstr still owns the string and would free it a
    // second time.
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = text.get();
    return v;
}

// A VARIANT that borrows a stream for the length of one call.
VARIANT BorrowedUnknown(IUnknown* unknown) noexcept
{
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = unknown;
    return v;
}

// The DOM interfaces used here derive from IXMLDOMNode, so the pointer converts without a
// QueryInterface.
template <class T>
XmlNode ToNode(const ComPtr<T>& derived)
{
    return XmlNode(ComPtr<IXMLDOMNode>::retain(derived.get()));
}

} // namespace

DOMNodeType XmlNode::Type() const noexcept
{
    DOMNodeType type = NODE_INVALID;
    if (m_node && FAILED(m_node->get_nodeType(&type)))
        type = NODE_INVALID;
    return type;
}

std::wstring XmlNode::Name() const
{
    Bstr name;
    if (!m_node || FAILED(m_node->get_nodeName(name.put())))
        return {};
    return name.str();
}

// For a node in no namespace the engine returns S_FALSE and a null string. FAILED lets that
// through and str() makes it empty, which is what IsOurRoot expects.
std::wstring XmlNode::NamespaceUri() const
{
    Bstr uri;
    if (!m_node || FAILED(m_node->get_namespaceURI(uri.put())))
        return {};
    return uri.str();
}

std::wstring XmlNode::Text() const
{
    Bstr text;
    if (!m_node || FAILED(m_node->get_text(text.put())))
        return {};
    return text.str();
}

bool XmlNode::SetText(const std::wstring& text)
{
    Bstr value(text);
    return m_node && value.get() && SUCCEEDED(m_node->put_text(value.get()));
}

XmlNode XmlNode::SelectSingle(const wchar_t* path) const
{
    Bstr query(path);
    ComPtr<IXMLDOMNode> found;
    // S_FALSE: nothing matches.
    if (!m_node || !query.get() || m_node->selectSingleNode(query.get(), found.put()) != S_OK)
        found.reset();
    return XmlNode(std::move(found));
}

// Copies the engine's list, which is live, into a vector first. Callers can then remove nodes
// while walking the result; removing them during nextNode would disturb the walk.
std::vector<XmlNode> XmlNode::Children() const
{
    std::vector<XmlNode> children;
    ComPtr<IXMLDOMNodeList> list;
    if (!m_node || FAILED(m_node->get_childNodes(list.put())) || !list)
        return children;
    for (;;) {
        ComPtr<IXMLDOMNode> child;
        if (list->nextNode(child.put()) != S_OK || !child)
            break;
        children.emplace_back(std::move(child));
    }
    return children;
}

bool XmlNode::Append(const XmlNode& child)
{
    ComPtr<IXMLDOMNode> added;
    return m_node && child && SUCCEEDED(m_node->appendChild(child.get(), added.put()));
}

bool XmlNode::InsertBefore(const XmlNode& child, const XmlNode& next)
{
    if (!next)
        return Append(child);
    ComPtr<IXMLDOMNode> added;
    return m_node && child && SUCCEEDED(m_node->insertBefore(child.get(), BorrowedUnknown(next.get()), added.put()));
}

bool XmlNode::Remove(const XmlNode& child)
{
    ComPtr<IXMLDOMNode> removed;
    return m_node && child && SUCCEEDED(m_node->removeChild(child.get(), removed.put()));
}

bool XmlNode::RemoveChildren()
{
    // One child that can't be removed doesn't stop the rest: Remove stands before `ok` in the
    // expression, so it runs even after a failure.
    bool ok = true;
    for (XmlNode& child : Children())
        ok = Remove(child) && ok;
    return ok;
}

// Leaves `value` untouched when it returns false. An attribute that is there but empty returns
// true with empty text, which ReadAttributes turns into 0 rather than keeping the default.
bool XmlNode::GetAttribute(const wchar_t* name, std::wstring& value) const
{
    ComPtr<IXMLDOMNamedNodeMap> attributes;
    if (!m_node || FAILED(m_node->get_attributes(attributes.put())) || !attributes)
        return false;
    Bstr key(name);
    ComPtr<IXMLDOMNode> attribute;
    if (!key.get() || attributes->getNamedItem(key.get(), attribute.put()) != S_OK || !attribute)
        return false;
    value = XmlNode(std::move(attribute)).Text();
    return true;
}

XmlDocument::~XmlDocument()
{
    // The document has to be released before CoUninitialize, which may unload the engine's DLL.
    // Left to the member's own destructor, the release would come after it.
    m_doc.reset();
    if (m_bUninitializeCom)
        ::CoUninitialize();
}

HRESULT XmlDocument::Create()
{
    m_doc.reset();
    HRESULT hr = ::CoCreateInstance(kClsidDomDocument, nullptr, kClassContext, kIidXmlDomDocument, m_doc.put_void());
    if (hr == CO_E_NOTINITIALIZED && !m_bUninitializeCom) {
        // The thread that loads or unloads the module need not have
        // initialised COM; do it for the span of this document only.
        HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // Reports the first error, that COM was not initialised, rather than the one from this
        // attempt.
        if (FAILED(init))
            return hr;
        // Set for S_FALSE too: every successful CoInitializeEx needs its own CoUninitialize. The
        // flag also keeps a second Create from initialising COM again.
        m_bUninitializeCom = true;
        hr = ::CoCreateInstance(kClsidDomDocument, nullptr, kClassContext, kIidXmlDomDocument, m_doc.put_void());
    }
    if (FAILED(hr)) {
        m_doc.reset();
        return hr;
    }
    if (!m_doc)
        return E_NOINTERFACE;
    // With async on, load could return before parsing has ended, and its result would say nothing
    // about the document.
    m_doc->put_async(VARIANT_FALSE);
    m_doc->put_resolveExternals(VARIANT_FALSE);
    m_doc->put_validateOnParse(VARIANT_FALSE);
    return S_OK;
}

bool XmlDocument::LoadBytes(const std::string& bytes)
{
    // TRUE makes the stream free its memory block with its last release.
    ComPtr<IStream> stream;
    if (!m_doc || bytes.empty() || bytes.size() > kMaxDocumentBytes ||
        FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, stream.put())))
        return false;
    ULONG written = 0;
    // Writing leaves the stream's position at the end, and the engine reads from the current
    // position. Without the seek back to 0 it would find no bytes.
    LARGE_INTEGER start{};
    if (FAILED(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)) ||
        written != bytes.size() || FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)))
        return false;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // Malformed XML gives S_FALSE, which SUCCEEDED would accept, so the test is for S_OK exactly.
    return m_doc->load(BorrowedUnknown(stream.get()), &loaded) == S_OK && loaded == VARIANT_TRUE;
}

bool XmlDocument::SaveBytes(std::string& bytes)
{
    ComPtr<IStream> stream;
    if (!m_doc || FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, stream.put())) ||
        FAILED(m_doc->save(BorrowedUnknown(stream.get()))))
        return false;
    // The length comes from Stat because the memory block can be larger than what was written;
    // GlobalSize could add stray bytes to the file. The size limit is the one ReadSettingsBytes
    // applies, so a document too large to be read back is not saved.
    STATSTG stat{};
    HGLOBAL memory = nullptr;
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart > kMaxDocumentBytes ||
        FAILED(::GetHGlobalFromStream(stream.get(), &memory)))
        return false;
    const size_t size = static_cast<size_t>(stat.cbSize.QuadPart);
    const void* p = size ? ::GlobalLock(memory) : nullptr;
    if (size && !p)
        return false;
    // Copied while the block is locked. The block still belongs to the stream, so it is unlocked
    // here but not freed.
    bytes.assign(static_cast<const char*>(p), size);
    if (p)
        ::GlobalUnlock(memory);
    return size != 0;
}

XmlNode XmlDocument::AsNode() const
{
    return ToNode(m_doc);
}

// A document without a root element gives S_FALSE, hence the comparison with S_OK.
XmlNode XmlDocument::DocumentElement() const
{
    ComPtr<IXMLDOMElement> root;
    if (!m_doc || m_doc->get_documentElement(root.put()) != S_OK)
        root.reset();
    return ToNode(root);
}

XmlNode XmlDocument::CreateElement(const wchar_t* name)
{
    Bstr tag(name);
    ComPtr<IXMLDOMElement> element;
    if (!m_doc || !tag.get() || FAILED(m_doc->createElement(tag.get(), element.put())))
        element.reset();
    return ToNode(element);
}

XmlNode XmlDocument::CreateProcessingInstruction(const wchar_t* target, const wchar_t* data)
{
    Bstr name(target);
    Bstr text(data);
    ComPtr<IXMLDOMProcessingInstruction> pi;
    if (!m_doc || !name.get() || !text.get() ||
        FAILED(m_doc->createProcessingInstruction(name.get(), text.get(), pi.put())))
        pi.reset();
    return ToNode(pi);
}

// The new attribute gets its value before setNamedItem puts it in the element, so a failure in an
// earlier step leaves the old attribute and its value in place.
bool XmlDocument::SetAttribute(const XmlNode& element, const wchar_t* name, const std::wstring& value)
{
    ComPtr<IXMLDOMNamedNodeMap> attributes;
    if (!m_doc || !element || FAILED(element.get()->get_attributes(attributes.put())) || !attributes)
        return false;
    Bstr key(name);
    ComPtr<IXMLDOMAttribute> attribute;
    if (!key.get() || FAILED(m_doc->createAttribute(key.get(), attribute.put())) || !attribute)
        return false;
    Bstr text(value);
    if (!text.get() || FAILED(attribute->put_nodeValue(BorrowedString(text))))
        return false;
    ComPtr<IXMLDOMNode> replaced;
    return SUCCEEDED(attributes->setNamedItem(attribute.get(), replaced.put()));
}

} // namespace corvel
