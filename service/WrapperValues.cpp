// The wrapper's Parameters values, read and written on the service's own
// computer (its registry reached over the network for another one).
#include "service/WrapperValues.h"

#include "platform/ErrorCode.h"
#include "platform/Handles.h"

#include <algorithm>

namespace corvel {

namespace {

std::wstring ParametersKey(const std::wstring& service)
{
    return L"SYSTEM\\CurrentControlSet\\Services\\" + service + L"\\Parameters";
}

LONG OpenMachine(const wchar_t* pszComputer, UniqueKey& remote, HKEY& machine)
{
    machine = HKEY_LOCAL_MACHINE;
    if (!pszComputer || !*pszComputer)
        return ERROR_SUCCESS;
    LONG rc = ::RegConnectRegistryW(pszComputer, HKEY_LOCAL_MACHINE, remote.put());
    if (rc == ERROR_SUCCESS)
        machine = remote.get();
    return rc;
}

// No value of the wrapper is near this size; a larger answer is refused.
constexpr DWORD kMaxValueBytes = 1u << 20;

bool ReadOne(HKEY key, const wchar_t* pszName, WrapperValue& value)
{
    DWORD type = 0, size = 0;
    if (::RegQueryValueExW(key, pszName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size > kMaxValueBytes)
        return false;
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 2, L'\0');
    DWORD got = static_cast<DWORD>((data.size() - 2) * sizeof(wchar_t));
    if (::RegQueryValueExW(key, pszName, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got) != ERROR_SUCCESS)
        return false;
    value = WrapperValue{};
    value.name = pszName;
    value.type = type;
    const size_t chars = got / sizeof(wchar_t);
    switch (type) {
    case REG_DWORD:
        if (got != sizeof(DWORD))
            return false;
        std::copy_n(reinterpret_cast<const BYTE*>(data.data()), sizeof(DWORD), reinterpret_cast<BYTE*>(&value.number));
        return true;
    case REG_SZ:
    case REG_EXPAND_SZ:
        value.text.assign(data.data(), chars);
        while (!value.text.empty() && value.text.back() == L'\0')
            value.text.pop_back();
        return true;
    case REG_MULTI_SZ: {
        size_t start = 0;
        for (size_t i = 0; i < chars; ++i) {
            if (data[i] != L'\0')
                continue;
            if (i == start)
                break;
            value.list.emplace_back(data.data() + start, i - start);
            start = i + 1;
        }
        if (start < chars && data[start] != L'\0')
            value.list.emplace_back(data.data() + start, chars - start);
        return true;
    }
    default:
        return false; // a type the wrapper refuses is no setting of it
    }
}

LONG WriteOne(HKEY key, const WrapperValue& value)
{
    std::vector<wchar_t> block;
    const BYTE* data = nullptr;
    DWORD size = 0;
    switch (value.type) {
    case REG_DWORD:
        data = reinterpret_cast<const BYTE*>(&value.number);
        size = sizeof(DWORD);
        break;
    case REG_MULTI_SZ:
        for (const std::wstring& item : value.list) {
            block.insert(block.end(), item.begin(), item.end());
            block.push_back(L'\0');
        }
        block.push_back(L'\0');
        data = reinterpret_cast<const BYTE*>(block.data());
        size = static_cast<DWORD>(block.size() * sizeof(wchar_t));
        break;
    default:
        data = reinterpret_cast<const BYTE*>(value.text.c_str());
        size = static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t));
        break;
    }
    return ::RegSetValueExW(key, value.name.c_str(), 0, value.type, data, size);
}

const WrapperValue* Find(const std::vector<WrapperValue>& values, const std::wstring& name)
{
    for (const WrapperValue& v : values)
        if (::lstrcmpiW(v.name.c_str(), name.c_str()) == 0)
            return &v;
    return nullptr;
}

} // namespace

bool SameWrapperValue(const WrapperValue& a, const WrapperValue& b) noexcept
{
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case REG_DWORD: return a.number == b.number;
    case REG_MULTI_SZ: return a.list == b.list;
    default: return a.text == b.text;
    }
}

DWORD ReadWrapperValues(const wchar_t* pszComputer, const std::wstring& service, std::vector<WrapperValue>& values)
{
    values.clear();
    UniqueKey remote;
    HKEY machine = nullptr;
    if (LONG rc = OpenMachine(pszComputer, remote, machine))
        return FailureFromWin32(static_cast<DWORD>(rc));
    UniqueKey key;
    LONG rc = ::RegOpenKeyExW(machine, ParametersKey(service).c_str(), 0, KEY_QUERY_VALUE, key.put());
    if (rc == ERROR_FILE_NOT_FOUND)
        return 0;
    if (rc != ERROR_SUCCESS)
        return FailureFromWin32(static_cast<DWORD>(rc));
    for (const wchar_t* name : kWrapperValueNames) {
        WrapperValue value;
        if (ReadOne(key.get(), name, value))
            values.push_back(std::move(value));
    }
    return 0;
}

DWORD WriteWrapperValues(const wchar_t* pszComputer, const std::wstring& service,
                         const std::vector<WrapperValue>& before, const std::vector<WrapperValue>& after)
{
    bool changes = before.size() != after.size();
    for (const WrapperValue& v : after) {
        const WrapperValue* old = Find(before, v.name);
        changes = changes || !old || !SameWrapperValue(*old, v);
    }
    if (!changes)
        return 0;
    UniqueKey remote;
    HKEY machine = nullptr;
    if (LONG rc = OpenMachine(pszComputer, remote, machine))
        return FailureFromWin32(static_cast<DWORD>(rc));
    UniqueKey key;
    LONG rc = ::RegCreateKeyExW(machine, ParametersKey(service).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_SET_VALUE, nullptr, key.put(), nullptr);
    if (rc != ERROR_SUCCESS)
        return FailureFromWin32(static_cast<DWORD>(rc));
    for (const WrapperValue& v : after) {
        const WrapperValue* old = Find(before, v.name);
        if (old && SameWrapperValue(*old, v))
            continue;
        if (LONG w = WriteOne(key.get(), v))
            return FailureFromWin32(static_cast<DWORD>(w));
    }
    for (const WrapperValue& v : before) {
        if (Find(after, v.name))
            continue;
        LONG d = ::RegDeleteValueW(key.get(), v.name.c_str());
        if (d != ERROR_SUCCESS && d != ERROR_FILE_NOT_FOUND)
            return FailureFromWin32(static_cast<DWORD>(d));
    }
    return 0;
}

} // namespace corvel
