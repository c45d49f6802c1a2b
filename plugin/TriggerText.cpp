#include "plugin/TriggerText.h"

#include <vector>

namespace corvel {

namespace {

struct Name {
    DWORD value;
    const wchar_t* text;
};

constexpr Name kKinds[] = {
    {kTriggerDeviceInterfaceArrival, L"device"}, {kTriggerIpAddressAvailability, L"ip"},
    {kTriggerDomainJoin, L"domain"},             {kTriggerFirewallPortEvent, L"firewall"},
    {kTriggerGroupPolicy, L"policy"},            {kTriggerNetworkEndpoint, L"endpoint"},
    {kTriggerCustomSystemStateChange, L"state"}, {kTriggerCustom, L"custom"},
    {kTriggerAggregate, L"aggregate"},
};
constexpr Name kDataKinds[] = {
    {kTriggerDataBinary, L"binary"},    {kTriggerDataString, L"string"}, {kTriggerDataLevel, L"level"},
    {kTriggerDataKeywordAny, L"any"}, {kTriggerDataKeywordAll, L"all"},
};

template <size_t N> std::wstring NameOf(const Name (&names)[N], DWORD value)
{
    for (const Name& n : names)
        if (n.value == value)
            return n.text;
    return std::to_wstring(value);
}

template <size_t N> bool ValueOf(const Name (&names)[N], const std::wstring& text, DWORD& value)
{
    for (const Name& n : names) {
        if (text == n.text) {
            value = n.value;
            return true;
        }
    }
    if (text.empty() || text.size() > 9 || text.find_first_not_of(L"0123456789") != std::wstring::npos)
        return false;
    value = 0;
    for (wchar_t c : text)
        value = value * 10 + static_cast<DWORD>(c - L'0');
    return true;
}

int Digit(wchar_t c) noexcept
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return -1;
}

bool ParseHex(const std::wstring& text, size_t at, size_t digits, unsigned long& value)
{
    if (at + digits > text.size())
        return false;
    value = 0;
    for (size_t i = 0; i < digits; ++i) {
        int d = Digit(text[at + i]);
        if (d < 0)
            return false;
        value = value * 16 + static_cast<unsigned long>(d);
    }
    return true;
}

std::wstring GuidText(const GUID& g)
{
    std::wstring text = L"{" + HexText(g.Data1, 8) + L"-" + HexText(g.Data2, 4) + L"-" + HexText(g.Data3, 4) + L"-";
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            text += L'-';
        text += HexText(g.Data4[i], 2);
    }
    return text + L"}";
}

bool ParseGuid(const std::wstring& text, GUID& g)
{
    // {8-4-4-4-12}
    if (text.size() != 38 || text[0] != L'{' || text[37] != L'}' || text[9] != L'-' || text[14] != L'-' ||
        text[19] != L'-' || text[24] != L'-')
        return false;
    unsigned long v = 0;
    if (!ParseHex(text, 1, 8, v))
        return false;
    g.Data1 = v;
    if (!ParseHex(text, 10, 4, v))
        return false;
    g.Data2 = static_cast<unsigned short>(v);
    if (!ParseHex(text, 15, 4, v))
        return false;
    g.Data3 = static_cast<unsigned short>(v);
    const size_t at[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ParseHex(text, at[i], 2, v))
            return false;
        g.Data4[i] = static_cast<unsigned char>(v);
    }
    return true;
}

std::vector<std::wstring> Words(const std::wstring& text)
{
    std::vector<std::wstring> words;
    size_t start = 0;
    while (start <= text.size()) {
        size_t blank = text.find(L' ', start);
        words.push_back(text.substr(start, blank == std::wstring::npos ? std::wstring::npos : blank - start));
        if (blank == std::wstring::npos)
            break;
        start = blank + 1;
    }
    return words;
}

} // namespace

std::wstring HexText(unsigned long value, int digits)
{
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text(static_cast<size_t>(digits), L'0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[static_cast<size_t>(i)] = kDigits[value & 0xF];
    return text;
}

std::wstring TriggerText(const ServiceTrigger& t)
{
    std::wstring text = t.dwAction == kTriggerActionStop ? L"stop " : t.dwAction == kTriggerActionStart
                                                                          ? L"start "
                                                                          : std::to_wstring(t.dwAction) + L' ';
    text += NameOf(kKinds, t.dwType);
    text += L' ';
    text += t.bHasSubtype ? GuidText(t.subtype) : L"-";
    for (const TriggerDataItem& item : t.dataItems) {
        text += L' ' + NameOf(kDataKinds, item.dwType) + L':';
        for (BYTE b : item.data)
            text += HexText(b, 2);
    }
    return text;
}

bool ParseTrigger(const std::wstring& text, ServiceTrigger& trigger)
{
    std::vector<std::wstring> words = Words(text);
    if (words.size() < 3)
        return false;
    ServiceTrigger t;
    if (words[0] == L"start")
        t.dwAction = kTriggerActionStart;
    else if (words[0] == L"stop")
        t.dwAction = kTriggerActionStop;
    else
        return false;
    if (!ValueOf(kKinds, words[1], t.dwType))
        return false;
    t.bHasSubtype = words[2] != L"-";
    if (t.bHasSubtype && !ParseGuid(words[2], t.subtype))
        return false;
    for (size_t i = 3; i < words.size(); ++i) {
        const size_t colon = words[i].find(L':');
        TriggerDataItem item;
        if (colon == std::wstring::npos || !ValueOf(kDataKinds, words[i].substr(0, colon), item.dwType))
            return false;
        const std::wstring hex = words[i].substr(colon + 1);
        if (hex.size() % 2)
            return false;
        for (size_t k = 0; k < hex.size(); k += 2) {
            unsigned long b = 0;
            if (!ParseHex(hex, k, 2, b))
                return false;
            item.data.push_back(static_cast<BYTE>(b));
        }
        t.dataItems.push_back(std::move(item));
    }
    trigger = std::move(t);
    return true;
}

} // namespace corvel
