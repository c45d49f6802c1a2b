// corvel.cfg: the remote computers, the option flags and the hot keys, as XML.
#include "config/PluginConfig.h"
#include "config/SettingsStorage.h"
#include "config/XmlDocument.h"

#include <string>

using corvel::XmlDocument;
using corvel::XmlNode;

namespace {

constexpr wchar_t kRootElement[] = L"corvel";
constexpr wchar_t kMachinesName[] = L"machines";
constexpr wchar_t kItemName[] = L"item";
// The user name another computer is connected to with; never a password.
constexpr wchar_t kUserAttribute[] = L"user";
constexpr wchar_t kSettingsName[] = L"settings";
constexpr wchar_t kHotKeysName[] = L"hotkeys";
constexpr wchar_t kMachinesPath[] = L"corvel/machines";
constexpr wchar_t kSettingsPath[] = L"corvel/settings";
constexpr wchar_t kHotKeysPath[] = L"corvel/hotkeys";

// An attribute and the option it holds.
template <class T>
struct OptionKey {
    const wchar_t* name;
    T PluginOptions::*field;
};
constexpr OptionKey<LONG> kFlagKeys[] = {
    {L"m_bAddExtension", &PluginOptions::m_bAddExtension},
    {L"m_bDisplayRemoteComp", &PluginOptions::m_bDisplayRemoteComp},
    {L"m_bSameKey", &PluginOptions::m_bSameKey},
};
constexpr OptionKey<HotKeyCode> kHotKeyKeys[] = {
    {L"m_hkStart", &PluginOptions::m_hkStart},
    {L"m_hkStop", &PluginOptions::m_hkStop},
    {L"m_hkRestart", &PluginOptions::m_hkRestart},
};

// Leading white space, one optional sign, decimal digits up to the first
// other character; no digits give 0. Wraps like 32-bit arithmetic, so a
// hot key keeps its low bits however long the number.
LONG ToInteger(const std::wstring& text) noexcept
{
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    DWORD value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = value * 10 + static_cast<DWORD>(text[i] - L'0');
    return static_cast<LONG>(negative ? 0u - value : value);
}

template <class Key, class Convert>
void ReadAttributes(const XmlNode& element, const Key (&keys)[3], PluginOptions& options, Convert convert)
{
    if (!element)
        return;
    std::wstring value;
    for (const Key& key : keys) {
        if (element.GetAttribute(key.name, value))
            options.*key.field = convert(ToInteger(value));
    }
}

template <class Key, class Convert>
bool WriteAttributes(XmlDocument& doc, const XmlNode& element, const Key (&keys)[3], const PluginOptions& options,
                     Convert convert)
{
    bool ok = static_cast<bool>(element);
    for (const Key& key : keys)
        ok = ok && doc.SetAttribute(element, key.name, std::to_wstring(convert(options.*key.field)));
    return ok;
}

// The declaration names no encoding, so the file is UTF-8 as XML prescribes.
// A hand-written file may name another; some engines then write UTF-8 bytes
// under that name, which the next load would misread.
bool PutDeclaration(XmlDocument& doc)
{
    XmlNode file = doc.AsNode();
    for (XmlNode& child : file.Children()) {
        if (child.Type() == NODE_PROCESSING_INSTRUCTION && child.Name() == L"xml" && !file.Remove(child))
            return false;
    }
    std::vector<XmlNode> children = file.Children();
    XmlNode declaration = doc.CreateProcessingInstruction(L"xml", L"version=\"1.0\"");
    return file.InsertBefore(declaration, children.empty() ? XmlNode() : std::move(children.front()));
}

// Ours is `corvel` in no namespace, exactly: another root (`Corvel`,
// `x:corvel`) is some other program's file.
bool IsOurRoot(const XmlNode& root)
{
    return root && root.Name() == kRootElement && root.NamespaceUri().empty();
}

// The element at `path`, appended to `parent` as `name` when missing.
XmlNode FindOrAppend(XmlDocument& doc, XmlNode& parent, const wchar_t* path, const wchar_t* name)
{
    if (XmlNode found = doc.AsNode().SelectSingle(path))
        return found;
    XmlNode created = doc.CreateElement(name);
    return parent.Append(created) ? std::move(created) : XmlNode();
}

// The computer an element of the list names, as a load reads it; empty for
// one that names none (a comment, an empty element).
std::wstring ComputerOf(const XmlNode& node)
{
    return node.Type() == NODE_ELEMENT ? node.Text() : std::wstring();
}

// The list as the file has it, changed only where the computers changed: an
// element of a computer still there stays as the user wrote it (attributes,
// nesting, blanks), one of a removed computer goes, new computers are
// appended, and whatever names no computer is left alone. Computers are only
// ever appended or removed, so the file's order is the list's.
bool MergeComputers(XmlDocument& doc, XmlNode& machines, const std::vector<std::wstring>& computers)
{
    size_t next = 0;
    for (XmlNode& node : machines.Children()) {
        const std::wstring name = ComputerOf(node);
        if (name.empty())
            continue;
        if (next < computers.size() && computers[next] == name)
            ++next;
        else if (!machines.Remove(node))
            return false;
    }
    for (; next < computers.size(); ++next) {
        XmlNode item = doc.CreateElement(kItemName);
        if (!item.SetText(computers[next]) || !machines.Append(item))
            return false;
    }
    return true;
}

} // namespace

void CPluginConfig::Load()
{
    m_strFile = SettingsPath();
    LoadFrom(m_strFile);
    if (m_pOnLoaded)
        m_pOnLoaded();
    ::InterlockedExchange(&m_nLoadState, 2);
}

void CPluginConfig::Save() { SaveTo(SettingsPath()); }

bool CPluginConfig::LoadFrom(const std::wstring& path)
{
    try {
        if (path.empty())
            return false;
        std::string bytes;
        const corvel::SettingsRead read = corvel::ReadSettingsBytes(path, bytes);
        // A file that is there but cannot be read (locked, no XML engine)
        // holds settings this session has not seen: it is never written over.
        XmlDocument doc;
        const bool engine = read == corvel::SettingsRead::Read && SUCCEEDED(doc.Create());
        if (read == corvel::SettingsRead::Unreadable || (read == corvel::SettingsRead::Read && !engine)) {
            m_strUnread = path;
            return false;
        }
        // A missing, malformed or foreign file leaves the defaults; the
        // first save keeps a copy of what is there.
        if (!engine || !doc.LoadBytes(bytes) || !IsOurRoot(doc.DocumentElement()))
            return false;
        XmlNode file = doc.AsNode();
        if (XmlNode machines = file.SelectSingle(kMachinesPath)) {
            // Elements only: a comment inside the list names no computer.
            for (const XmlNode& item : machines.Children()) {
                std::wstring name = ComputerOf(item);
                if (name.empty())
                    continue;
                AppendComputer(name.c_str());
                std::wstring user;
                if (item.GetAttribute(kUserAttribute, user) && !user.empty())
                    m_Users[name] = user;
            }
        }
        ReadAttributes(file.SelectSingle(kSettingsPath), kFlagKeys, *this, [](LONG v) { return v; });
        ReadAttributes(file.SelectSingle(kHotKeysPath), kHotKeyKeys, *this,
                       [](LONG v) { return static_cast<HotKeyCode>(v & 0xFFFF); });
        if (path == m_strUnread)
            m_strUnread.clear();
        return true;
    } catch (...) {
        return false;
    }
}

bool CPluginConfig::SaveTo(const std::wstring& path) const
{
    try {
        XmlDocument doc;
        if (path.empty() || path == m_strUnread || FAILED(doc.Create()))
            return false;
        std::string bytes;
        const corvel::SettingsRead read = corvel::ReadSettingsBytes(path, bytes);
        // A file that is there but cannot be read is not overwritten blind.
        if (read == corvel::SettingsRead::Unreadable)
            return false;
        const bool parsed = read == corvel::SettingsRead::Read && doc.LoadBytes(bytes);
        // Everything outside `machines` in a file of ours is kept. One the
        // engine refuses (a typo, a cut copy) or one with another root may
        // still hold the user's computers: it is kept beside the new file,
        // or nothing is written.
        const bool kept = parsed && IsOurRoot(doc.DocumentElement());
        const bool refused = read == corvel::SettingsRead::TooLarge ||
                             (read == corvel::SettingsRead::Read && !kept && !bytes.empty());
        if (refused && !corvel::KeepBadCopy(path))
            return false;
        XmlNode file = doc.AsNode();
        if (!kept && !file.RemoveChildren())
            return false;
        if (!PutDeclaration(doc))
            return false;
        XmlNode root = kept ? doc.DocumentElement() : doc.CreateElement(kRootElement);
        if (!root || (!kept && !file.Append(root)))
            return false;

        XmlNode machines = FindOrAppend(doc, root, kMachinesPath, kMachinesName);
        if (!machines || !MergeComputers(doc, machines, m_Computers))
            return false;
        // The user a computer is connected as: set on its element where it
        // differs from what the file holds.
        for (XmlNode& node : machines.Children()) {
            const std::wstring name = ComputerOf(node);
            if (name.empty())
                continue;
            const std::wstring user = ComputerUser(name.c_str());
            std::wstring written;
            node.GetAttribute(kUserAttribute, written);
            if (user != written && !doc.SetAttribute(node, kUserAttribute, user))
                return false;
        }

        const PluginOptions& options = *this;
        if (!WriteAttributes(doc, FindOrAppend(doc, root, kSettingsPath, kSettingsName), kFlagKeys, options,
                             [](LONG v) { return v; }) ||
            !WriteAttributes(doc, FindOrAppend(doc, root, kHotKeysPath, kHotKeysName), kHotKeyKeys, options,
                             [](HotKeyCode v) { return static_cast<SHORT>(v); }))
            return false;
        std::string document;
        return doc.SaveBytes(document) && corvel::WriteSettingsBytes(path, document);
    } catch (...) {
        return false;
    }
}
