// The sheet of services whose texts lie outside the ANSI code page (English
// locale, code page 1252): every field shows the text the service manager
// holds, and an Apply of the description alone writes the description and
// nothing else, so the path and the display name stay exactly as they were.
#include "ServiceSheetBed.h"

#include "platform/Handles.h"
#include "res/resource.h"
#include "support/ImportPatch.h"
#include "support/Paths.h"
#include "support/WideText.h"

#include <atomic>

using testbed::TestService;

namespace {

// The texts as UTF-16, read before and after the sheet's change so that the two can be compared.
struct Stored {
    std::wstring displayName, path, description;
};

// Uses the wide calls throughout, so no code page conversion can hide a difference. A field that
// can't be read stays empty.
Stored ReadStored(const std::wstring& name)
{
    Stored stored;
    corvel::UniqueScHandle manager(::OpenSCManagerW(nullptr, nullptr, GENERIC_READ));
    corvel::UniqueScHandle service(::OpenServiceW(manager.get(), name.c_str(), SERVICE_QUERY_CONFIG));
    std::vector<BYTE> block(16384);
    DWORD needed = 0;
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(block.data());
    if (service && ::QueryServiceConfigW(service.get(), config, static_cast<DWORD>(block.size()), &needed)) {
        stored.displayName = config->lpDisplayName ? config->lpDisplayName : L"";
        stored.path = config->lpBinaryPathName ? config->lpBinaryPathName : L"";
    }
    // Reuses the block, which is possible because the strings of the first query have been copied
    // by now.
    auto* description = reinterpret_cast<SERVICE_DESCRIPTIONW*>(block.data());
    if (service &&
        ::QueryServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, block.data(),
                               static_cast<DWORD>(block.size()), &needed) &&
        description->lpDescription)
        stored.description = description->lpDescription;
    return stored;
}

// Sets up the texts without the sheet. SERVICE_NO_CHANGE and the null arguments leave the other
// settings alone, and the result is true only if both the path and the description were accepted.
bool Configure(const std::wstring& name, const std::wstring& path, const std::wstring& description)
{
    corvel::UniqueScHandle manager(::OpenSCManagerW(nullptr, nullptr, GENERIC_READ));
    corvel::UniqueScHandle service(::OpenServiceW(manager.get(), name.c_str(), SERVICE_CHANGE_CONFIG));
    // The structure wants a pointer to non-const text, though the call only reads it.
    SERVICE_DESCRIPTIONW text{const_cast<wchar_t*>(description.c_str())};
    return service &&
           ::ChangeServiceConfigW(service.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                  path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) &&
           ::ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &text);
}

// Atomic because the test's thread resets and reads it while the sheet runs on another.
std::atomic<int> g_nConfigChanges{0};
// CountChangeConfig calls through this pointer, so it has to be set before anything changes a
// configuration through the patched import.
decltype(&::ChangeServiceConfigW) g_pChangeConfig = nullptr;
BOOL WINAPI CountChangeConfig(SC_HANDLE h, DWORD type, DWORD start, DWORD error, LPCWSTR path, LPCWSTR group,
                              LPDWORD tag, LPCWSTR deps, LPCWSTR account, LPCWSTR password, LPCWSTR display)
{
    // Counts the call and passes it on with its arguments untouched, so the service is really
    // changed.
    ++g_nConfigChanges;
    return g_pChangeConfig(h, type, start, error, path, group, tag, deps, account, password, display);
}

class UnicodeSheetTest : public ServiceSheetTest {};

} // namespace

TEST_F(UnicodeSheetTest, FieldsShowTheExactTextsAndTheDescriptionAloneIsWritten)
{
    ASSERT_EQ(::GetACP(), 1252u);
    // Quoted because the program's folder may contain spaces and arguments follow it.
    const std::wstring quotedProgram = L"\"" + testbed::W(testbed::ProgramPath("testsvc")) + L"\"";
    const struct {
        const char* what;
        std::wstring displayName;
        std::wstring path;
        std::wstring description;
    } cases[] = {
        {"Greek", L"L\u00F6z \u03A9mega sheet", quotedProgram + L" --tag \u03A9mega", L"\u03A0\u03B5\u03C1\u03B9"},
        {"Cyrillic", L"\u0421\u043B\u0443\u0436\u0431\u0430 sheet", quotedProgram + L" --tag \u0414",
         L"\u041E\u043F\u0438\u0441\u0430\u043D\u0438\u0435"},
        {"CJK", L"\u670D\u52A1 sheet", quotedProgram + L" --tag \u670D", L"\u63CF\u8FF0"},
        {"surrogate pair", L"Emoji \U0001F600 sheet", quotedProgram + L" --tag \U0001F600", L"\U0001F680 up"},
    };
    // Mixes Greek, CJK, a surrogate pair and Cyrillic, so no single ANSI code page could carry it.
    const std::wstring typed = L"\u03BD\u03AD\u03B1 \u65B0 \U0001F680 \u043D\u043E\u0432\u043E\u0435";
    testbed::ImportPatch count(::GetModuleHandleA(nullptr), "advapi32.dll", "ChangeServiceConfigW",
                               reinterpret_cast<const void*>(&CountChangeConfig));
    ASSERT_TRUE(count.active());
    g_pChangeConfig = count.original<decltype(g_pChangeConfig)>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Unique on the manager: a crashed run may have left one behind.
        TestService service("", "unisheet", SERVICE_DEMAND_START,
                            (c.displayName + L" " + std::to_wstring(::GetCurrentProcessId())).c_str());
        ASSERT_TRUE(service.valid());
        ASSERT_TRUE(Configure(service.WName(), c.path, c.description));
        const Stored before = ReadStored(service.WName());
        // Makes sure that the manager holds the exact path before the sheet is judged by it.
        ASSERT_EQ(before.path, c.path);
        ListServices();
        // Reset after the setup, because Configure calls the counted function as well.
        g_nConfigChanges = 0;
        // The wide display name selects the overload that passes it on without conversion.
        WithSheet(service.WDisplayName(), [&](HWND hSheet, DWORD) {
            ASSERT_TRUE(hSheet) << "no sheet for the exact display name";
            HWND hPage = sheetbed::CurrentPage(hSheet);
            // Compared with the text read back, since the process id was appended to the name in
            // the table.
            EXPECT_EQ(testbed::ControlTextW(hPage, IDC_DISPLAY_NAME), before.displayName);
            EXPECT_EQ(testbed::ControlTextW(hPage, IDC_BINARY_PATH), c.path);
            EXPECT_EQ(testbed::ControlTextW(hPage, IDC_DESCRIPTION), c.description);
            EXPECT_EQ(testbed::ControlTextW(hPage, IDC_SERVICE_NAME), service.WName());
            sheetbed::TypeTextW(hPage, IDC_DESCRIPTION, typed);
            // Shows that the page has noticed the typed text before OK is pressed.
            EXPECT_TRUE(testbed::WaitUntil([&] { return testbed::IsControlEnabled(hSheet, sheetbed::kApplyId); }));
            testbed::PressButton(hSheet, IDOK);
            EXPECT_TRUE(SheetClosed());
        });
        const Stored after = ReadStored(service.WName());
        EXPECT_EQ(after.description, typed);
        EXPECT_EQ(after.path, before.path) << "the path was written back";
        EXPECT_EQ(after.displayName, before.displayName) << "the display name was written back";
        // Equal texts alone wouldn't prove this, as writing the same path back leaves it equal.
        // The description goes through ChangeServiceConfig2W, which isn't counted, so the expected
        // number is 0 and not 1.
        EXPECT_EQ(g_nConfigChanges, 0) << "fields the user left alone were written";
    }
}
