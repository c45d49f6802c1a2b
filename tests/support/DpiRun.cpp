/*
 * Starts the test program again as a child process while the user's LogPixels value holds another
 * DPI, and turns the child's exit code into a gtest result. A scoped object holds the registry
 * value, so each return after it is set, failed assertions included, puts the old state back. The
 * child inherits an environment variable that is set just around its start, and InDpiRun reads it
 * to tell the two runs apart.
 */
#include "support/DpiRun.h"

#include "platform/Handles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace testbed {

namespace {

constexpr wchar_t kRunVariable[] = L"CORVEL_DPI_RUN";
constexpr wchar_t kDesktopKey[] = L"Control Panel\\Desktop";
constexpr wchar_t kLogPixels[] = L"LogPixels";

// The user's LogPixels value for the span of the object, then the one before
// (or none, as before).
class LogPixelsSetting {
public:
    explicit LogPixelsSetting(DWORD dwDpi)
    {
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                              m_Key.put(), nullptr) != ERROR_SUCCESS)
            return;
        DWORD dwType = 0, dwValue = 0, cb = sizeof(dwValue);
        if (::RegQueryValueExW(m_Key.get(), kLogPixels, nullptr, &dwType, reinterpret_cast<BYTE*>(&dwValue), &cb) ==
                ERROR_SUCCESS &&
            dwType == REG_DWORD)
            m_Saved = dwValue;
        m_bSet = ::RegSetValueExW(m_Key.get(), kLogPixels, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwDpi),
                                  sizeof(dwDpi)) == ERROR_SUCCESS;
    }
    ~LogPixelsSetting()
    {
        if (!m_bSet)
            return;
        if (m_Saved)
            ::RegSetValueExW(m_Key.get(), kLogPixels, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*m_Saved),
                             sizeof(DWORD));
        else
            ::RegDeleteValueW(m_Key.get(), kLogPixels);
    }
    LogPixelsSetting(const LogPixelsSetting&) = delete;
    LogPixelsSetting& operator=(const LogPixelsSetting&) = delete;
    bool set() const noexcept { return m_bSet; }

private:
    corvel::UniqueKey m_Key;
    // Empty when no DWORD was read, which tells the destructor to delete the value rather than
    // write one back.
    std::optional<DWORD> m_Saved;
    bool m_bSet = false;
};

} // namespace

// Any non-empty value counts: the call gives the length, or the size needed when 16 characters are
// too few, and both are above 0.
bool InDpiRun()
{
    wchar_t value[16] = {};
    return ::GetEnvironmentVariableW(kRunVariable, value, 16) > 0;
}

void ExpectPassesAtDpi(DWORD dwDpi, const char* pszFilter, DWORD timeoutMs)
{
    wchar_t szProgram[MAX_PATH] = {};
    // A path that does not fit returns the buffer size, so MAX_PATH is refused along with 0.
    DWORD cch = ::GetModuleFileNameW(nullptr, szProgram, MAX_PATH);
    ASSERT_TRUE(cch > 0 && cch < MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(szProgram) + L"\" --gtest_filter=";
    for (const char* p = pszFilter; *p; ++p)
        commandLine += static_cast<wchar_t>(*p);
    LogPixelsSetting setting(dwDpi);
    ASSERT_TRUE(setting.set());
    ASSERT_TRUE(::SetEnvironmentVariableW(kRunVariable, L"1"));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write to its command line, so it gets the string's own buffer.
    const BOOL bStarted =
        ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    ::SetEnvironmentVariableW(kRunVariable, nullptr);
    ASSERT_TRUE(bStarted) << ::GetLastError();
    corvel::UniqueKernelHandle hProcess(process.hProcess);
    corvel::UniqueKernelHandle hThread(process.hThread);
    // On a timeout the child is ended and given up to 10 seconds to go, because leaving this
    // function puts the old DPI back.
    if (::WaitForSingleObject(hProcess.get(), timeoutMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(hProcess.get(), 1);
        ::WaitForSingleObject(hProcess.get(), 10000);
        FAIL() << "the run at " << dwDpi << " DPI did not end";
    }
    DWORD dwExit = 1;
    ASSERT_TRUE(::GetExitCodeProcess(hProcess.get(), &dwExit));
    EXPECT_EQ(dwExit, 0u) << "the run at " << dwDpi << " DPI failed (its output is above)";
}

} // namespace testbed
