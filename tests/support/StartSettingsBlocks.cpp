/*
 * Converts the trigger, SID type, privilege and launch protection settings between StoredSettings
 * and the blocks that callers pass. Going out, the same writing code runs twice, once to count and
 * once to fill, so the size and the layout agree. Coming in, a block is checked in full before the
 * stored settings change, so a refused change leaves them as they were. Callers ask for the size
 * first and then provide a buffer of at least that many bytes.
 */
#include "support/StartSettingsBlocks.h"

#include <cstring>

namespace testbed {

namespace {

// Rounds up to a multiple of 8: 9 becomes 16, while 0 and 8 stay.
DWORD Align(DWORD size) { return (size + 7u) & ~7u; }

// One pass for the size and the layout: with a null buffer it only counts.
class Writer {
public:
    explicit Writer(BYTE* buffer) : m_buffer(buffer) {}
    // Room for `bytes`, aligned; null while counting.
    BYTE* Take(DWORD bytes)
    {
        // The room starts at the old end, and only the end is rounded up, so each piece begins at
        // a multiple of 8 from the buffer's start. Nothing checks the buffer's length.
        BYTE* p = m_buffer ? m_buffer + m_used : nullptr;
        m_used = Align(m_used + bytes);
        return p;
    }
    DWORD Used() const { return m_used; }

private:
    BYTE* m_buffer;
    DWORD m_used = 0;
};

void WriteTriggers(const StoredSettings& st, Writer& out)
{
    // Take must be called in the same order and with the same sizes whether or not there is a
    // buffer; only the writes depend on the pointers being set.
    auto* info = reinterpret_cast<DocTriggerInfo*>(out.Take(sizeof(DocTriggerInfo)));
    auto count = static_cast<DWORD>(st.triggers.size());
    auto* triggers = count ? reinterpret_cast<DocTrigger*>(out.Take(count * sizeof(DocTrigger))) : nullptr;
    if (info)
        *info = {count, triggers, nullptr};
    for (DWORD i = 0; i < count; ++i) {
        const StoredTrigger& t = st.triggers[i];
        // A trigger stored without a subtype takes no room and is laid out with a null pointer.
        GUID* subtype = t.hasSubtype ? reinterpret_cast<GUID*>(out.Take(sizeof(GUID))) : nullptr;
        if (subtype)
            *subtype = t.subtype;
        auto itemCount = static_cast<DWORD>(t.items.size());
        auto* items = itemCount ? reinterpret_cast<DocTriggerItem*>(out.Take(itemCount * sizeof(DocTriggerItem)))
                                : nullptr;
        if (triggers)
            triggers[i] = {t.type, t.action, subtype, itemCount, items};
        for (DWORD j = 0; j < itemCount; ++j) {
            const StoredTriggerItem& item = t.items[j];
            auto bytes = static_cast<DWORD>(item.data.size());
            BYTE* data = bytes ? out.Take(bytes) : nullptr;
            if (data)
                std::memcpy(data, item.data.data(), bytes);
            if (items)
                items[j] = {item.type, bytes, data};
        }
    }
}

void WritePrivileges(const StoredSettings& st, Writer& out)
{
    auto* info = reinterpret_cast<DocRequiredPrivileges*>(out.Take(sizeof(DocRequiredPrivileges)));
    std::wstring list;
    for (const std::wstring& p : st.privileges)
        list.append(p).push_back(L'\0');
    // The second null ends the list: A and BC give 6 characters, 12 bytes, which take 16. An empty
    // list is this null alone.
    list.push_back(L'\0');
    auto bytes = static_cast<DWORD>(list.size() * sizeof(wchar_t));
    BYTE* text = out.Take(bytes);
    if (text)
        std::memcpy(text, list.data(), bytes);
    if (info)
        info->pmszRequiredPrivileges = reinterpret_cast<wchar_t*>(text);
}

void Write(const StoredSettings& st, DWORD level, Writer& out)
{
    if (level == kLevelTriggerInfo)
        WriteTriggers(st, out);
    else if (level == kLevelRequiredPrivileges)
        WritePrivileges(st, out);
    else {
        // Any level but the three named here is written as launch protection, so the level must
        // have passed IsStartSettingsLevel. The DWORD takes 8 bytes after rounding.
        auto* value = reinterpret_cast<DWORD*>(out.Take(sizeof(DWORD)));
        if (value)
            *value = level == kLevelSidInfo ? st.sidType : st.launchProtected;
    }
}

bool KnownTriggerType(DWORD type) { return (type >= 1 && type <= 7) || type == 20 || type == 30; }

DWORD ReadTriggers(StoredSettings& st, const DocTriggerInfo& info)
{
    // A count of zero is valid and clears the stored triggers, whatever the pointer.
    if (info.cTriggers && !info.pTriggers)
        return ERROR_INVALID_PARAMETER;
    // Collected aside, so that a bad trigger or item late in the block leaves st untouched.
    std::vector<StoredTrigger> triggers;
    for (DWORD i = 0; i < info.cTriggers; ++i) {
        const DocTrigger& t = info.pTriggers[i];
        if (!KnownTriggerType(t.dwTriggerType) || (t.dwAction != 1 && t.dwAction != 2) || !t.pTriggerSubtype ||
            (t.cDataItems && !t.pDataItems))
            return ERROR_INVALID_PARAMETER;
        StoredTrigger stored;
        stored.type = t.dwTriggerType;
        stored.action = t.dwAction;
        stored.subtype = *t.pTriggerSubtype;
        for (DWORD j = 0; j < t.cDataItems; ++j) {
            const DocTriggerItem& item = t.pDataItems[j];
            if (item.dwDataType < 1 || item.dwDataType > 5 || (item.cbData && !item.pData))
                return ERROR_INVALID_PARAMETER;
            StoredTriggerItem data;
            data.type = item.dwDataType;
            data.data.assign(item.pData, item.pData + item.cbData);
            stored.items.push_back(std::move(data));
        }
        triggers.push_back(std::move(stored));
    }
    st.triggers = std::move(triggers);
    return 0;
}

DWORD ReadPrivileges(StoredSettings& st, const DocRequiredPrivileges& info)
{
    if (!info.pmszRequiredPrivileges)
        return ERROR_INVALID_PARAMETER;
    std::vector<std::wstring> privileges;
    // Steps over each text and its null until an empty text. A list that starts with the null
    // therefore clears the privileges, while a null pointer is refused above.
    for (const wchar_t* p = info.pmszRequiredPrivileges; *p; p += wcslen(p) + 1)
        privileges.emplace_back(p);
    st.privileges = std::move(privileges);
    return 0;
}

} // namespace

bool IsStartSettingsLevel(DWORD level) noexcept
{
    return level == kLevelSidInfo || level == kLevelRequiredPrivileges || level == kLevelTriggerInfo ||
           level == kLevelLaunchProtected;
}

DWORD StartSettingsSize(const StoredSettings& st, DWORD level)
{
    Writer count(nullptr);
    Write(st, level, count);
    return count.Used();
}

void LayOutStartSettings(const StoredSettings& st, DWORD level, BYTE* buffer)
{
    Writer out(buffer);
    Write(st, level, out);
}

// Returns 0 or the Win32 error to report. The info pointer is read at once, so it must not be null
// and must point to the structure belonging to the level.
DWORD ChangeStartSettings(StoredSettings& st, DWORD level, const void* info)
{
    switch (level) {
    case kLevelTriggerInfo:
        return ReadTriggers(st, *static_cast<const DocTriggerInfo*>(info));
    case kLevelRequiredPrivileges:
        return ReadPrivileges(st, *static_cast<const DocRequiredPrivileges*>(info));
    case kLevelSidInfo: {
        DWORD type = *static_cast<const DWORD*>(info);
        // Only 0, 1 and 3 are accepted; 2 is refused although it lies between them.
        if (type != 0 && type != 1 && type != 3)
            return ERROR_INVALID_PARAMETER;
        st.sidType = type;
        return 0;
    }
    case kLevelLaunchProtected: {
        DWORD value = *static_cast<const DWORD*>(info);
        if (value > 3)
            return ERROR_INVALID_PARAMETER;
        st.launchProtected = value;
        return 0;
    }
    }
    return ERROR_INVALID_LEVEL;
}

} // namespace testbed
