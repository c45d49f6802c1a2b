// Names and descriptions outside the ANSI code page (the tests run under an
// English locale, code page 1252): listed exactly through the UTF-16 entry
// points, reported in UTF-8, and through the 8-bit entry points listed under
// names that lead back to the same service. Names the path rules cannot
// carry are listed under names that lead back to them on both edges.
#include "PanelHarness.h"

#include "platform/Handles.h"
#include "support/TestService.h"
#include "support/WideText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace panel;
using testbed::A;
using testbed::W;

namespace {

// Unique display names: a test service's display name is unique on the
// manager, and a crashed run may have left one behind.
std::wstring Unique(const std::wstring& text)
{
    static int s_nCounter = 0;
    return text + L" " + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++s_nCounter);
}

std::wstring QueryText(const std::wstring& name, bool bDescription)
{
    corvel::UniqueScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    corvel::UniqueScHandle service(::OpenServiceW(manager.get(), name.c_str(), SERVICE_QUERY_CONFIG));
    std::vector<BYTE> buffer(16384);
    DWORD needed = 0;
    if (bDescription) {
        if (!::QueryServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, buffer.data(),
                                    static_cast<DWORD>(buffer.size()), &needed))
            return L"(unread)";
        auto* d = reinterpret_cast<SERVICE_DESCRIPTIONW*>(buffer.data());
        return d->lpDescription ? d->lpDescription : L"";
    }
    if (!::QueryServiceConfigW(service.get(), reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data()),
                               static_cast<DWORD>(buffer.size()), &needed))
        return L"(unread)";
    return reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data())->lpBinaryPathName;
}

bool SetDescription(const std::wstring& name, const std::wstring& text)
{
    corvel::UniqueScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    corvel::UniqueScHandle service(::OpenServiceW(manager.get(), name.c_str(), SERVICE_CHANGE_CONFIG));
    SERVICE_DESCRIPTIONW info{const_cast<wchar_t*>(text.c_str())};
    return service && ::ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &info);
}

std::wstring FromUtf8(const std::string& bytes)
{
    int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                  nullptr, 0);
    std::wstring text(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
    return text;
}

constexpr char kBom[] = "\xEF\xBB\xBF";

// The report's text, its byte-order mark checked and gone.
std::wstring ReportText(const std::string& bytes)
{
    EXPECT_EQ(bytes.compare(0, 3, kBom), 0) << "no UTF-8 byte-order mark";
    return bytes.size() >= 3 ? FromUtf8(bytes.substr(3)) : std::wstring();
}

// The service a report describes: its "Name" line.
std::wstring ReportedName(const std::wstring& report)
{
    const std::wstring label = L"Name            : ";
    if (report.compare(0, label.size(), label) != 0)
        return L"(no name line)";
    return report.substr(label.size(), report.find(L'\n') - label.size());
}

// The host's 8-bit name buffer for a target.
struct LocalName {
    char text[MAX_PATH];
    explicit LocalName(const std::string& path) { lstrcpynA(text, path.c_str(), MAX_PATH); }
};

// A file name of the target folder per entry. Built piece by piece: GCC 12
// misreads the chained form (-Wrestrict).
std::string TargetFile(const testbed::TempFolder& folder, const char* prefix, size_t index)
{
    std::string name = prefix;
    name += std::to_string(index);
    return folder.File(name);
}

struct Case {
    const char* what;
    std::wstring displayName;
    std::wstring description;
    // Listed under its key name on every edge: the path rules cannot carry
    // its display name.
    bool bPathAlias;
};

std::vector<Case> Cases()
{
    return {
        {"Greek", Unique(L"\u03A9mega \u0394\u03BF\u03BA\u03B9\u03BC\u03AE"), L"\u03A0\u03B5\u03C1\u03B9\u03B3\u03C1\u03B1\u03C6\u03AE \u03A9", false},
        {"Cyrillic", Unique(L"\u0421\u043B\u0443\u0436\u0431\u0430 \u0442\u0435\u0441\u0442"),
         L"\u041E\u043F\u0438\u0441\u0430\u043D\u0438\u0435 \u0441\u043B\u0443\u0436\u0431\u044B", false},
        {"CJK", Unique(L"\u670D\u52A1\u6D4B\u8BD5"), L"\u8FD9\u662F\u63CF\u8FF0", false},
        {"surrogate pair", Unique(L"Emoji \U0001F600"), L"Smile \U0001F600 \U0001F680", false},
        {"Latin-1 only", Unique(L"Caf\u00E9 cr\u00E8me"), L"d\u00E9j\u00E0 vu", false},
        {"trailing dots", Unique(L"Trailing dots") + L"...", L"dots", true},
        {"trailing blank", Unique(L"Trailing blank") + L" ", L"blank", true},
        {"backslash", Unique(L"Back\\slash"), L"slash", true},
    };
}

// A name with a blank at its end is escaped, so that an editor that cuts
// trailing blanks cannot change it: ":% " and the blank as %20.
std::wstring DisplayNameLine(const std::wstring& name)
{
    if (name.empty() || name.back() != L' ')
        return L"Display name    : " + name + L"\n";
    return L"Display name    :% " + name.substr(0, name.size() - 1) + L"%20\n";
}

class UnicodeNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(::GetACP(), 65001u);
        m_Cases = Cases();
        for (const Case& c : m_Cases) {
            m_Services.push_back(std::make_unique<testbed::TestService>("", "uni", SERVICE_DEMAND_START,
                                                                        c.displayName.c_str()));
            ASSERT_TRUE(m_Services.back()->valid()) << c.what << ": " << ::GetLastError();
            ASSERT_EQ(m_Services.back()->WDisplayName(), c.displayName);
            ASSERT_TRUE(SetDescription(m_Services.back()->WName(), c.description)) << c.what;
        }
    }

    std::vector<Case> m_Cases;
    std::vector<std::unique_ptr<testbed::TestService>> m_Services;
    testbed::TempFolder m_Target;
};

} // namespace

TEST_F(UnicodeNames, TheWideListingShowsEveryNameAndEachEntryLeadsBack)
{
    PluginCopy plugin;
    ASSERT_TRUE(plugin.Loaded());
    WideListing listing = plugin.ListW(L"\\");
    ASSERT_TRUE(listing.Listed()) << listing.error;
    std::vector<std::wstring> names = listing.Names();
    for (size_t i = 0; i < m_Cases.size(); ++i) {
        const Case& c = m_Cases[i];
        const testbed::TestService& service = *m_Services[i];
        SCOPED_TRACE(c.what);
        // Stopped: one blank before the dot.
        const std::wstring shown = (c.bPathAlias ? service.WName() : c.displayName) + L" . ";
        EXPECT_NE(std::find(names.begin(), names.end(), shown), names.end())
            << "not listed as " << testbed::A(shown);

        wchar_t local[MAX_PATH] = {};
        lstrcpynW(local, W(TargetFile(m_Target, "r", i)).c_str(), MAX_PATH);
        EXPECT_EQ(plugin.GetFileW(L"\\" + shown, local), FS_FILE_OK);
        EXPECT_EQ(ReportedName(ReportText(testbed::ReadFileBytes(A(local)))), service.WName())
            << "the entry led to another service";
        HICON icon = nullptr;
        EXPECT_EQ(plugin.SmallIconW(L"\\" + shown, icon), FS_ICON_EXTRACTED) << "no state icon: no service found";
    }
}

TEST_F(UnicodeNames, TheReportIsUtf8WithTheTextsTheManagerHolds)
{
    PluginCopy plugin;
    ASSERT_TRUE(plugin.Loaded());
    ASSERT_TRUE(plugin.ListW(L"\\").Listed());
    for (size_t i = 0; i < m_Cases.size(); ++i) {
        const Case& c = m_Cases[i];
        const testbed::TestService& service = *m_Services[i];
        SCOPED_TRACE(c.what);
        const std::wstring entry = (c.bPathAlias ? service.WName() : c.displayName) + L" . ";
        wchar_t local[MAX_PATH] = {};
        lstrcpynW(local, W(TargetFile(m_Target, "report", i)).c_str(), MAX_PATH);
        ASSERT_EQ(plugin.GetFileW(L"\\" + entry, local), FS_FILE_OK);
        EXPECT_EQ(std::wstring(local).substr(std::wstring(local).size() - 4), L".txt");
        const std::wstring expected = L"Name            : " + service.WName() + L"\n" +
                                      DisplayNameLine(c.displayName) +
                                      L"Executable path : " + QueryText(service.WName(), false) + L"\n\n" +
                                      L"State           : Stopped\n\n" +
                                      L"Description     : " + QueryText(service.WName(), true) + L"\n";
        const std::string bytes = testbed::ReadFileBytes(A(local));
        // The names, path, state and description first; the settings follow.
        EXPECT_EQ(ReportText(bytes).substr(0, expected.size()), expected);
        EXPECT_EQ(QueryText(service.WName(), true), c.description) << "the manager holds another description";
    }
}

// Through the 8-bit entry points every service is listed, and every name
// leads back to the same one: a display name the code page cannot hold is
// listed under the key name, never as "?" that finds nothing.
TEST_F(UnicodeNames, TheEightBitListingLeadsBackToEveryService)
{
    PluginCopy plugin;
    ASSERT_TRUE(plugin.Loaded());
    Listing listing = plugin.List("\\");
    ASSERT_TRUE(listing.Listed()) << listing.error;
    for (size_t i = 0; i < m_Cases.size(); ++i) {
        const Case& c = m_Cases[i];
        const testbed::TestService& service = *m_Services[i];
        SCOPED_TRACE(c.what);
        const bool bFits = W(A(c.displayName)) == c.displayName;
        const std::string shown = (bFits && !c.bPathAlias ? A(c.displayName) : service.Name()) + " . ";
        ASSERT_NE(listing.Find(shown), nullptr) << "not listed as " << shown;

        LocalName local(TargetFile(m_Target, "a", i));
        EXPECT_EQ(plugin.GetFile("\\" + shown, local.text), FS_FILE_OK);
        EXPECT_EQ(ReportedName(ReportText(testbed::ReadFileBytes(local.text))), service.WName())
            << "the entry led to another service";
        HICON icon = nullptr;
        EXPECT_EQ(plugin.SmallIcon("\\" + shown, icon), FS_ICON_EXTRACTED) << "no state icon: no service found";
    }
    for (const WIN32_FIND_DATAA& fd : listing.entries)
        EXPECT_EQ(std::string(fd.cFileName).find('?'), std::string::npos) << fd.cFileName;
}

// A key name that is another service's display name cannot serve: the
// service is listed under a form of its key name that nothing else has.
TEST(UnicodeAliases, AKeyNameTakenAsADisplayNameIsNotUsedTwice)
{
    testbed::TestService cjk("", "alias", SERVICE_DEMAND_START, Unique(L"\u670D\u52A1").c_str());
    ASSERT_TRUE(cjk.valid());
    testbed::TestService namesake("", "alias", SERVICE_DEMAND_START, cjk.WName().c_str());
    ASSERT_TRUE(namesake.valid());
    PluginCopy plugin;
    ASSERT_TRUE(plugin.Loaded());
    Listing listing = plugin.List("\\");
    ASSERT_TRUE(listing.Listed());

    std::string encoded = "#";
    for (wchar_t ch : cjk.WName()) {
        char hex[5];
        std::snprintf(hex, sizeof(hex), "%04X", static_cast<unsigned>(ch));
        encoded += hex;
    }
    testbed::TempFolder target;
    const struct {
        std::string entry;
        const testbed::TestService* service;
    } cases[] = {{cjk.Name() + " . ", &namesake}, {encoded + " . ", &cjk}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        ASSERT_NE(listing.Find(c.entry), nullptr);
        LocalName local(target.File("n"));
        ASSERT_EQ(plugin.GetFile("\\" + c.entry, local.text), FS_FILE_OK);
        EXPECT_EQ(ReportedName(ReportText(testbed::ReadFileBytes(local.text))), c.service->WName());
    }
}

// A service named as the pseudo entry is listed under its key name, so that
// the pseudo entry still adds a computer and the service is still reached.
TEST(UnicodeAliases, AServiceNamedAsThePseudoEntryIsListedUnderItsKeyName)
{
    testbed::TestService service("", "pseudo", SERVICE_DEMAND_START, L"#Remote computer");
    ASSERT_TRUE(service.valid()) << ::GetLastError();
    PluginCopy plugin;
    ASSERT_TRUE(plugin.Loaded());
    WideListing listing = plugin.ListW(L"\\");
    ASSERT_TRUE(listing.Listed());
    std::vector<std::wstring> names = listing.Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), std::wstring(L"#Remote computer. ")), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), std::wstring(L"#Remote computer . ")), 0);
    const std::wstring entry = service.WName() + L" . ";
    ASSERT_NE(std::find(names.begin(), names.end(), entry), names.end());

    testbed::TempFolder target;
    wchar_t local[MAX_PATH] = {};
    lstrcpynW(local, W(target.File("pseudo")).c_str(), MAX_PATH);
    ASSERT_EQ(plugin.GetFileW(L"\\" + entry, local), FS_FILE_OK);
    EXPECT_EQ(ReportedName(ReportText(testbed::ReadFileBytes(A(local)))), service.WName());
    HICON icon = nullptr;
    EXPECT_EQ(plugin.SmallIconW(L"\\" + entry, icon), FS_ICON_EXTRACTED);
}
