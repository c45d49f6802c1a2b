#pragma once
// The settings file's XML engine, the MSXML DOM document, behind one thin
// layer so that its choice lives in one place. Nodes must not outlive the
// document they came from.
#include "platform/ComPtr.h"

#include <windows.h>
#include <msxml.h>
#include <string>
#include <vector>

namespace corvel {

// No settings file a person wrote comes near this; a larger one is not read.
inline constexpr size_t kMaxDocumentBytes = 16u << 20;

class XmlNode {
public:
    XmlNode() noexcept = default;
    explicit XmlNode(ComPtr<IXMLDOMNode> node) noexcept : m_node(std::move(node)) {}

    explicit operator bool() const noexcept { return static_cast<bool>(m_node); }
    IXMLDOMNode* get() const noexcept { return m_node.get(); }

    DOMNodeType Type() const noexcept;
    std::wstring Name() const;
    // Empty for a node in no namespace.
    std::wstring NamespaceUri() const;
    std::wstring Text() const;
    bool SetText(const std::wstring& text);

    // A node found by a path relative to this one ("corvel/machines").
    XmlNode SelectSingle(const wchar_t* path) const;
    // The child nodes in document order.
    std::vector<XmlNode> Children() const;
    bool Append(const XmlNode& child);
    // Inserts before `next`, or appends when `next` is empty.
    bool InsertBefore(const XmlNode& child, const XmlNode& next);
    bool Remove(const XmlNode& child);
    bool RemoveChildren();

    // False when the node has no attribute of that name.
    bool GetAttribute(const wchar_t* name, std::wstring& value) const;

private:
    ComPtr<IXMLDOMNode> m_node;
};

class XmlDocument {
public:
    XmlDocument() noexcept = default;
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Creates an empty document. A thread that has not initialised COM gets
    // it initialised for the life of this object only.
    HRESULT Create();
    // From the bytes of a file, read by our own file code: the engine's own
    // load takes a URL, in which a folder name's "%41" or "#" would change
    // which file is read. Synchronous and without fetching anything the
    // document refers to; false when the engine does not accept the bytes.
    bool LoadBytes(const std::string& bytes);
    // The whole document as the bytes of a file, for our own file code.
    bool SaveBytes(std::string& bytes);

    XmlNode AsNode() const;
    XmlNode DocumentElement() const;
    XmlNode CreateElement(const wchar_t* name);
    XmlNode CreateProcessingInstruction(const wchar_t* target, const wchar_t* data);
    // A fresh attribute placed with setNamedItem, replacing one of the same
    // name.
    bool SetAttribute(const XmlNode& element, const wchar_t* name, const std::wstring& value);

private:
    ComPtr<IXMLDOMDocument> m_doc;
    bool m_bUninitializeCom = false;
};

} // namespace corvel
