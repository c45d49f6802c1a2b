/*
 * Holds an environment as "name=value" entries in their order, with an index from the upper-cased
 * name to the entry's position. Get, Expand and Set go through that index, and Block writes the
 * entries out as one block of null-terminated strings. Positions must stay valid, so entries are
 * replaced, appended or blanked, but not erased.
 */
#include "runwrap/Environment.h"

#include "runwrap/Redirection.h"

namespace corvel::runwrap {

namespace {

std::vector<std::wstring> OwnEntries()
{
    std::vector<std::wstring> entries;
    wchar_t* block = ::GetEnvironmentStringsW();
    if (!block)
        return entries;
    // The strings follow one another, each with its null, and an empty one ends the block; the
    // step is the length just stored plus that null.
    for (const wchar_t* p = block; *p; p += entries.back().size() + 1)
        entries.emplace_back(p);
    ::FreeEnvironmentStringsW(block);
    return entries;
}

// The length of an entry's name; 0 for entries of the hidden "=C:" kind,
// which have none to match.
size_t NameLength(const std::wstring& entry)
{
    // The search starts at 1 to pass over a leading "=". "PATH=C:\bin" gives 4; an entry without
    // "=" gives 0.
    size_t equals = entry.find(L'=', 1);
    return entry.empty() || entry[0] == L'=' || equals == std::wstring::npos ? 0 : equals;
}

} // namespace

Environment::Environment(std::vector<std::wstring> entries) : m_entries(std::move(entries))
{
    // Entries without a name stay in the list and reach Block, but cannot be looked up.
    for (size_t i = 0; i < m_entries.size(); ++i)
        Index(i);
}

Environment Environment::OfService()
{
    Environment own(OwnEntries());
    if (!RunsUnderWow64())
        return own;
    // What Windows sets for a 64-bit process; a 32-bit one is handed the
    // 32-bit folders under these names.
    const std::pair<const wchar_t*, const wchar_t*> kNative[] = {
        {L"ProgramFiles", L"ProgramW6432"},
        {L"CommonProgramFiles", L"CommonProgramW6432"},
        {L"PROCESSOR_ARCHITECTURE", L"PROCESSOR_ARCHITEW6432"},
    };
    for (const auto& [name, native] : kNative) {
        std::wstring value;
        // A name whose native counterpart is not set keeps the value it has.
        if (own.Get(native, value))
            own.Set(name, value);
    }
    // Only a 32-bit process on 64-bit Windows has this one.
    auto found = own.m_index.find(Key(L"PROCESSOR_ARCHITEW6432"));
    if (found != own.m_index.end()) {
        // Blanked and not erased, as erasing would shift the positions held in the index; Block
        // leaves empty entries out.
        own.m_entries[found->second].clear();
        own.m_index.erase(found);
    }
    return own;
}

// Names differ in more than case or not at all: Path and PATH share one key. Each access to the
// index has to use it.
std::wstring Environment::Key(const std::wstring& name)
{
    std::wstring key = name;
    if (!key.empty())
        ::CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
    return key;
}

void Environment::Index(size_t entry)
{
    size_t length = NameLength(m_entries[entry]);
    if (length > 0)
        m_index.emplace(Key(m_entries[entry].substr(0, length)), entry); // the first of a name wins
}

// The pointer leads into m_entries, so it holds only until the next Set.
const std::wstring* Environment::Find(const std::wstring& name) const
{
    auto found = m_index.find(Key(name));
    if (found == m_index.end())
        return nullptr;
    return &m_entries[found->second];
}

bool Environment::Get(const std::wstring& name, std::wstring& value) const
{
    const std::wstring* entry = Find(name);
    if (entry)
        value = entry->substr(NameLength(*entry) + 1);
    return entry != nullptr;
}

// A single pass: values put in are not expanded again. With TEMP=C:\T, "50% of %TEMP%" first tries
// the name " of ", keeps "% of ", then takes the second % as an opening one and gives "50% of
// C:\T".
std::wstring Environment::Expand(const std::wstring& text) const
{
    std::wstring out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        size_t open = text.find(L'%', at);
        if (open == std::wstring::npos)
            break;
        size_t close = text.find(L'%', open + 1);
        if (close == std::wstring::npos)
            break;
        out.append(text, at, open - at);
        // "%%" encloses no name, so both signs stay.
        const std::wstring* entry = close > open + 1 ? Find(text.substr(open + 1, close - open - 1)) : nullptr;
        if (entry) {
            out.append(*entry, NameLength(*entry) + 1, std::wstring::npos);
            at = close + 1;
        } else {
            // Not a variable: the first % stands, the second may open one.
            out.append(text, open, close - open);
            at = close;
        }
    }
    out.append(text, at, std::wstring::npos);
    return out;
}

void Environment::Set(const std::wstring& name, const std::wstring& value)
{
    std::wstring entry = name + L'=' + value;
    auto found = m_index.find(Key(name));
    if (found != m_index.end()) {
        // Replaced in place, so the index needs no change.
        m_entries[found->second] = std::move(entry);
        return;
    }
    m_entries.push_back(std::move(entry));
    Index(m_entries.size() - 1);
}

std::vector<wchar_t> Environment::Block() const
{
    std::vector<wchar_t> block;
    for (const std::wstring& entry : m_entries) {
        if (!entry.empty())
            block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
    }
    // An empty string ends the block. With no entries that takes two nulls, hence the second one
    // below.
    block.push_back(L'\0');
    if (block.size() == 1)
        block.push_back(L'\0');
    return block;
}

} // namespace corvel::runwrap
