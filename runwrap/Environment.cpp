#include "runwrap/Environment.h"

namespace corvel::runwrap {

DWORD ExpandText(const std::string& text, std::string& expanded)
{
    std::vector<char> buffer(text.size() + 64);
    for (;;) {
        DWORD n = ::ExpandEnvironmentStringsA(text.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return ::GetLastError();
        if (n <= buffer.size()) {
            expanded = buffer.data();
            return 0;
        }
        buffer.resize(n);
    }
}

namespace {

std::vector<std::string> OwnEnvironment()
{
    std::vector<std::string> entries;
    char* block = ::GetEnvironmentStringsA();
    if (!block)
        return entries;
    for (const char* p = block; *p; p += entries.back().size() + 1)
        entries.emplace_back(p);
    ::FreeEnvironmentStringsA(block);
    return entries;
}

// The name of an entry; entries of the hidden "=C:" kind have none to match.
std::string NameOf(const std::string& entry)
{
    size_t equals = entry.find('=', 1);
    return entry.empty() || entry[0] == '=' || equals == std::string::npos ? std::string()
                                                                           : entry.substr(0, equals);
}

} // namespace

DWORD BuildEnvironment(const std::vector<std::pair<std::string, std::string>>& extra, std::vector<char>& block)
{
    std::vector<std::string> entries = OwnEnvironment();
    for (const auto& [name, value] : extra) {
        std::string expanded;
        if (DWORD e = ExpandText(value, expanded))
            return e;
        std::string entry = name + "=" + expanded;
        bool replaced = false;
        for (std::string& own : entries) {
            if (!replaced && ::lstrcmpiA(NameOf(own).c_str(), name.c_str()) == 0) {
                own = entry;
                replaced = true;
            }
        }
        if (!replaced)
            entries.push_back(entry);
    }
    block.clear();
    for (const std::string& entry : entries)
        block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
    block.push_back('\0');
    if (entries.empty())
        block.push_back('\0');
    return 0;
}

} // namespace corvel::runwrap
