// The report's lines: writing a definition, and reading one back exactly.
#include "plugin/DefinitionText.h"

#include "platform/Text.h"
#include "plugin/TriggerText.h"
#include "service/ServiceInfo.h"
#include "service/WrapperValues.h"

#include <cwchar>
#include <map>

using corvel::ServiceDefinition;
using corvel::WrapperValue;

namespace {

constexpr size_t kLabelWidth = 16;
constexpr wchar_t kWrapperPrefix[] = L"Wrapper ";

bool IsHigh(wchar_t c) noexcept { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(wchar_t c) noexcept { return c >= 0xDC00 && c <= 0xDFFF; }

// The characters of `text` that the plain form cannot carry, with `extra`
// (the list separator) among them.
bool NeedsEscape(const std::wstring& text, wchar_t extra)
{
    if (!text.empty() && (text.front() == L' ' || text.back() == L' '))
        return true;
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c < 0x20 || c == 0x7F || (extra && c == extra))
            return true;
        if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1])) {
            ++i;
            continue;
        }
        if (IsHigh(c) || IsLow(c))
            return true;
    }
    return false;
}

std::wstring Hex(unsigned value, int digits) { return corvel::HexText(value, digits); }

std::wstring Escape(const std::wstring& text, wchar_t extra)
{
    std::wstring out;
    const size_t first = text.find_first_not_of(L' ');
    const size_t last = text.find_last_not_of(L' ');
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        bool outer = c == L' ' && (first == std::wstring::npos || i < first || i > last);
        if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1])) {
            out += c;
            out += text[++i];
        } else if (IsHigh(c) || IsLow(c)) {
            out += L"%u" + Hex(c, 4);
        } else if (c < 0x20 || c == 0x7F || c == L'%' || outer || (extra && c == extra)) {
            out += L'%' + Hex(c, 2);
        } else {
            out += c;
        }
    }
    return out;
}

int HexDigit(wchar_t c) noexcept
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return -1;
}

bool Unescape(const std::wstring& text, std::wstring& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'%') {
            out += text[i];
            continue;
        }
        const bool wide = i + 1 < text.size() && text[i + 1] == L'u';
        const size_t digits = wide ? 4 : 2, start = i + (wide ? 2 : 1);
        if (start + digits > text.size())
            return false;
        unsigned value = 0;
        for (size_t k = 0; k < digits; ++k) {
            int d = HexDigit(text[start + k]);
            if (d < 0)
                return false;
            value = value * 16 + static_cast<unsigned>(d);
        }
        out += static_cast<wchar_t>(value);
        i = start + digits - 1;
    }
    return true;
}

std::wstring Padded(const std::wstring& label)
{
    std::wstring padded = label;
    if (padded.size() < kLabelWidth)
        padded.resize(kLabelWidth, L' ');
    return padded;
}

// The list forms: items after ", "; escaped as a whole when any item needs it.
std::vector<std::wstring> SplitItems(const std::wstring& value)
{
    std::vector<std::wstring> items;
    if (value.empty())
        return items;
    size_t start = 0;
    for (;;) {
        size_t comma = value.find(L',', start);
        items.push_back(value.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
        if (comma == std::wstring::npos)
            break;
        start = comma + 1;
        if (start < value.size() && value[start] == L' ')
            ++start;
    }
    return items;
}

std::wstring Number(DWORD value) { return std::to_wstring(value); }

bool ParseNumber(const std::wstring& text, DWORD& value)
{
    if (text.empty() || text.size() > 10)
        return false;
    ULONGLONG n = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        n = n * 10 + static_cast<unsigned>(c - L'0');
    }
    if (n > 0xFFFFFFFFull)
        return false;
    value = static_cast<DWORD>(n);
    return true;
}

struct Word {
    DWORD value;
    const wchar_t* text;
};

constexpr Word kTypeWords[] = {
    {SERVICE_KERNEL_DRIVER, L"kernel driver"},    {SERVICE_FILE_SYSTEM_DRIVER, L"file system driver"},
    {SERVICE_WIN32_OWN_PROCESS, L"own process"},  {SERVICE_WIN32_SHARE_PROCESS, L"share process"},
    {SERVICE_INTERACTIVE_PROCESS, L"interactive"},
};
constexpr Word kStartWords[] = {
    {SERVICE_BOOT_START, L"boot"},     {SERVICE_SYSTEM_START, L"system"},      {SERVICE_AUTO_START, L"automatic"},
    {SERVICE_DEMAND_START, L"manual"}, {SERVICE_DISABLED, L"disabled"},
};
constexpr Word kErrorWords[] = {
    {SERVICE_ERROR_IGNORE, L"ignore"},
    {SERVICE_ERROR_NORMAL, L"normal"},
    {SERVICE_ERROR_SEVERE, L"severe"},
    {SERVICE_ERROR_CRITICAL, L"critical"},
};
constexpr Word kActionWords[] = {
    {SC_ACTION_NONE, L"none"},
    {SC_ACTION_RESTART, L"restart"},
    {SC_ACTION_REBOOT, L"reboot"},
    {SC_ACTION_RUN_COMMAND, L"run"},
};
constexpr Word kSidWords[] = {{0, L"none"}, {1, L"unrestricted"}, {3, L"restricted"}};
constexpr Word kProtectionWords[] = {
    {corvel::kLaunchProtectedNone, L"none"},
    {corvel::kLaunchProtectedWindows, L"windows"},
    {corvel::kLaunchProtectedWindowsLight, L"windows light"},
    {corvel::kLaunchProtectedAntimalwareLight, L"antimalware light"},
};
constexpr wchar_t kDelayed[] = L"automatic (delayed start)";

template <size_t N> std::wstring WordOf(const Word (&words)[N], DWORD value)
{
    for (const Word& w : words)
        if (w.value == value)
            return w.text;
    return Number(value);
}

template <size_t N> bool ValueOf(const Word (&words)[N], const std::wstring& text, DWORD& value)
{
    for (const Word& w : words) {
        if (text == w.text) {
            value = w.value;
            return true;
        }
    }
    return ParseNumber(text, value);
}

std::wstring ServiceTypeText(DWORD type)
{
    std::wstring text;
    DWORD rest = type;
    for (const Word& w : kTypeWords) {
        if ((type & w.value) == w.value) {
            text += (text.empty() ? L"" : L", ") + std::wstring(w.text);
            rest &= ~w.value;
        }
    }
    if (rest || text.empty())
        text += (text.empty() ? L"" : L", ") + Number(rest);
    return text;
}

bool ParseServiceType(const std::wstring& text, DWORD& type)
{
    type = 0;
    for (const std::wstring& item : SplitItems(text)) {
        DWORD bits = 0;
        if (!ValueOf(kTypeWords, item, bits))
            return false;
        type |= bits;
    }
    return !text.empty();
}

std::vector<std::wstring> ActionTexts(const std::vector<SC_ACTION>& actions)
{
    std::vector<std::wstring> texts;
    for (const SC_ACTION& a : actions)
        texts.push_back(WordOf(kActionWords, static_cast<DWORD>(a.Type)) + L' ' + Number(a.Delay));
    return texts;
}

bool ParseActions(const std::vector<std::wstring>& texts, std::vector<SC_ACTION>& actions)
{
    actions.clear();
    for (const std::wstring& t : texts) {
        size_t blank = t.find(L' ');
        DWORD type = 0, delay = 0;
        if (blank == std::wstring::npos || !ValueOf(kActionWords, t.substr(0, blank), type) ||
            !ParseNumber(t.substr(blank + 1), delay))
            return false;
        actions.push_back({static_cast<SC_ACTION_TYPE>(type), delay});
    }
    return true;
}

std::wstring WrapperText(const WrapperValue& v)
{
    return v.type == REG_DWORD ? Number(v.number) : v.text;
}

bool IsListValue(const std::wstring& name) { return name == L"AppEnvironmentExtra"; }
bool IsNumberValue(const std::wstring& name)
{
    for (const wchar_t* n : {L"AppRotateBytes", L"AppRotateSeconds", L"AppRotateFiles", L"AppThrottleMs",
                             L"AppStopMs"})
        if (name == n)
            return true;
    return false;
}

} // namespace

std::wstring FormatReportLine(const std::wstring& label, const std::wstring& value)
{
    if (NeedsEscape(value, 0))
        return Padded(label) + L":% " + Escape(value, 0);
    return Padded(label) + L": " + value;
}

std::wstring FormatReportList(const std::wstring& label, const std::vector<std::wstring>& items)
{
    bool escape = false;
    for (const std::wstring& item : items)
        escape = escape || item.empty() || NeedsEscape(item, L',');
    std::wstring value;
    for (const std::wstring& item : items) {
        if (!value.empty() || &item != &items.front())
            value += L", ";
        value += escape ? Escape(item, L',') : item;
    }
    return Padded(label) + (escape ? L":% " : L": ") + value;
}

std::vector<ReportLine> DefinitionLines(const ServiceDefinition& d)
{
    std::vector<ReportLine> lines;
    // Each value in its written form after the label: its separator, then
    // the value plain or escaped.
    auto add = [&](const wchar_t* label, const std::wstring& value, bool bVolatile = false, bool bName = false) {
        lines.push_back({label, FormatReportLine(L"", value).substr(kLabelWidth), bVolatile, bName});
    };
    auto addList = [&](const std::wstring& label, const std::vector<std::wstring>& items) {
        lines.push_back({label, FormatReportList(L"", items).substr(kLabelWidth)});
    };
    add(L"Name", d.name, false, true);
    add(L"Display name", d.displayName);
    add(L"Executable path", d.binaryPath);
    add(L"State", CServiceInfo::StateName(d.state), true);
    if (!d.description.empty())
        add(L"Description", d.description);
    add(L"Process ID", Number(d.processId), true);
    add(L"Service type", ServiceTypeText(d.serviceType));
    add(L"Startup type", d.startType == SERVICE_AUTO_START && d.delayedStart ? kDelayed : WordOf(kStartWords, d.startType));
    add(L"Error control", WordOf(kErrorWords, d.errorControl));
    add(L"Account", d.account);
    add(L"Load order group", d.loadOrderGroup);
    addList(L"Dependencies", d.dependencies);
    add(L"Reset period", d.recovery.dwResetPeriod == INFINITE ? L"infinite" : Number(d.recovery.dwResetPeriod));
    addList(L"Failure actions", ActionTexts(d.recovery.actions));
    add(L"Failure program", d.recovery.strCommand);
    add(L"Reboot message", d.recovery.strRebootMessage);
    add(L"Actions on error", d.recovery.bActionsOnNonCrash ? L"yes" : L"no");
    add(L"Preshutdown time", Number(d.preshutdownMs));
    addList(L"Privileges", d.extended.privileges);
    add(L"SID type", WordOf(kSidWords, d.extended.dwSidType));
    std::vector<std::wstring> triggers;
    for (const corvel::ServiceTrigger& trigger : d.extended.triggers)
        triggers.push_back(corvel::TriggerText(trigger));
    addList(L"Triggers", triggers);
    add(L"Launch protected", WordOf(kProtectionWords, d.extended.dwLaunchProtected));
    for (const WrapperValue& v : d.wrapperValues) {
        std::wstring label = kWrapperPrefix + v.name;
        if (v.type == REG_MULTI_SZ)
            addList(label, v.list);
        else
            lines.push_back({label, FormatReportLine(L"", WrapperText(v)).substr(kLabelWidth)});
    }
    return lines;
}

std::wstring DefinitionReport(const ServiceDefinition& d)
{
    std::wstring text;
    for (const ReportLine& line : DefinitionLines(d)) {
        // The empty lines before State, Description and the settings.
        if (line.label == L"State" || line.label == L"Description" || line.label == L"Process ID")
            text += L'\n';
        text += Padded(line.label) + line.value + L'\n';
    }
    return text;
}

bool ParseDefinition(const std::wstring& text, ServiceDefinition& definition, size_t& badLine)
{
    // Each label's line: its value, whether it was escaped, its number.
    struct Value {
        std::wstring raw;
        bool escaped = false;
        size_t line = 0;
    };
    std::map<std::wstring, Value> values;
    std::vector<std::wstring> wrapperOrder;
    size_t number = 0, start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        std::wstring line = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        start = end == std::wstring::npos ? text.size() + 1 : end + 1;
        ++number;
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        if (line.find_first_not_of(L' ') == std::wstring::npos)
            continue;
        size_t colon = line.find(L':');
        if (colon == std::wstring::npos || colon == 0) {
            badLine = number;
            return false;
        }
        std::wstring label = line.substr(0, line.find_last_not_of(L' ', colon - 1) + 1);
        Value v;
        v.line = number;
        std::wstring rest = line.substr(colon + 1);
        if (rest.rfind(L"% ", 0) == 0 || rest == L"%") {
            v.escaped = true;
            v.raw = rest.size() > 2 ? rest.substr(2) : L"";
        } else if (rest.empty() || rest[0] == L' ') {
            v.raw = rest.empty() ? L"" : rest.substr(1);
        } else {
            badLine = number;
            return false;
        }
        if (values.count(label)) {
            badLine = number;
            return false;
        }
        if (label.rfind(kWrapperPrefix, 0) == 0)
            wrapperOrder.push_back(label);
        values[label] = std::move(v);
    }

    ServiceDefinition d;
    bool ok = true;
    size_t failedAt = 0;
    auto text1 = [&](const wchar_t* label, std::wstring& out, bool required = false) {
        out.clear();
        auto it = values.find(label);
        if (it == values.end()) {
            if (required && ok) {
                ok = false;
                failedAt = 0;
            }
            return false;
        }
        if (!it->second.escaped) {
            out = it->second.raw;
        } else if (!Unescape(it->second.raw, out) && ok) {
            ok = false;
            failedAt = it->second.line;
        }
        return true;
    };
    auto items = [&](const wchar_t* label, std::vector<std::wstring>& out) {
        out.clear();
        auto it = values.find(label);
        if (it == values.end())
            return;
        for (std::wstring& item : SplitItems(it->second.raw)) {
            std::wstring plain;
            if (!it->second.escaped)
                plain = item;
            else if (!Unescape(item, plain) && ok) {
                ok = false;
                failedAt = it->second.line;
            }
            out.push_back(std::move(plain));
        }
    };
    auto check = [&](const wchar_t* label, bool parsed) {
        if (!parsed && ok) {
            ok = false;
            auto it = values.find(label);
            failedAt = it == values.end() ? 0 : it->second.line;
        }
    };

    std::wstring word;
    text1(L"Name", d.name, true);
    text1(L"Display name", d.displayName, true);
    text1(L"Executable path", d.binaryPath, true);
    text1(L"Description", d.description);
    if (text1(L"Service type", word, true))
        check(L"Service type", ParseServiceType(word, d.serviceType));
    if (text1(L"Startup type", word, true)) {
        d.delayedStart = word == kDelayed;
        check(L"Startup type", d.delayedStart ? (d.startType = SERVICE_AUTO_START, true)
                                              : ValueOf(kStartWords, word, d.startType));
    }
    if (text1(L"Error control", word, true))
        check(L"Error control", ValueOf(kErrorWords, word, d.errorControl));
    text1(L"Account", d.account, true);
    text1(L"Load order group", d.loadOrderGroup);
    items(L"Dependencies", d.dependencies);
    if (text1(L"Reset period", word))
        check(L"Reset period", word == L"infinite" ? (d.recovery.dwResetPeriod = INFINITE, true)
                                                   : ParseNumber(word, d.recovery.dwResetPeriod));
    std::vector<std::wstring> actions;
    items(L"Failure actions", actions);
    check(L"Failure actions", ParseActions(actions, d.recovery.actions));
    text1(L"Failure program", d.recovery.strCommand);
    text1(L"Reboot message", d.recovery.strRebootMessage);
    if (text1(L"Actions on error", word))
        check(L"Actions on error", word == L"yes" || word == L"no");
    d.recovery.bActionsOnNonCrash = word == L"yes";
    d.recovery.bHasNonCrashFlag = true;
    if (text1(L"Preshutdown time", word))
        check(L"Preshutdown time", ParseNumber(word, d.preshutdownMs));
    items(L"Privileges", d.extended.privileges);
    if (text1(L"SID type", word))
        check(L"SID type", ValueOf(kSidWords, word, d.extended.dwSidType));
    std::vector<std::wstring> triggers;
    items(L"Triggers", triggers);
    for (const std::wstring& text : triggers) {
        corvel::ServiceTrigger trigger;
        check(L"Triggers", corvel::ParseTrigger(text, trigger));
        d.extended.triggers.push_back(std::move(trigger));
    }
    if (text1(L"Launch protected", word))
        check(L"Launch protected", ValueOf(kProtectionWords, word, d.extended.dwLaunchProtected));

    for (const std::wstring& label : wrapperOrder) {
        WrapperValue v;
        v.name = label.substr(std::wcslen(kWrapperPrefix));
        if (IsListValue(v.name)) {
            v.type = REG_MULTI_SZ;
            items(label.c_str(), v.list);
        } else {
            text1(label.c_str(), v.text);
            if (IsNumberValue(v.name)) {
                v.type = REG_DWORD;
                check(label.c_str(), ParseNumber(v.text, v.number));
                v.text.clear();
            } else {
                // As the wrapper's own set stores a text.
                v.type = v.text.find(L'%') != std::wstring::npos ? REG_EXPAND_SZ : REG_SZ;
            }
        }
        d.wrapperValues.push_back(std::move(v));
    }
    d.wrapped = corvel::IsWrapperCommand(d.binaryPath);

    if (!ok || d.name.empty()) {
        badLine = ok ? 0 : failedAt;
        return false;
    }
    definition = std::move(d);
    return true;
}

std::string ReportFileBytes(const std::wstring& text)
{
    return "\xEF\xBB\xBF" + corvel::WideToUtf8(text);
}

bool ReportFileText(const std::string& bytes, std::wstring& text)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        if (bytes.size() % 2)
            return false;
        text.assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
        return true;
    }
    size_t skip = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    if (bytes.size() == skip) {
        text.clear();
        return true;
    }
    if (bytes.find('\0') != std::string::npos)
        return false;
    const int size = static_cast<int>(bytes.size() - skip);
    int chars = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data() + skip, size, nullptr, 0);
    if (chars <= 0)
        return false;
    text.resize(static_cast<size_t>(chars));
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data() + skip, size, text.data(), chars);
    return true;
}
