#include "ColumnsBed.h"

#include "platform/Handles.h"
#include "platform/Text.h"
#include "plugin/ContentApi.h"
#include "support/Ui.h"

#include <vector>

namespace columns {

namespace {

using GetValueWFn = int(__stdcall*)(WCHAR*, int, int, void*, int, int);
using GetValueFn = int(__stdcall*)(char*, int, int, void*, int, int);
using GetFieldFn = int(__stdcall*)(int, char*, char*, int);
using GetViewFn = BOOL(__stdcall*)(char*, char*, char*, char*, int);

// The dependency confirmation's list and its line above the list.
constexpr int kConfirmList = 1013;
constexpr int kConfirmInfo = 1014;

// The host's block for a value.
constexpr int kValueBytes = 2048;

// The returned type decides how the block is read: as UTF-16, as code page text or as an int. For
// other types, such as ft_fieldempty, the text stays empty and the number 0.
Cell CellOf(int type, const void* block, bool wide)
{
    Cell cell;
    cell.type = type;
    if (type == ft_stringw)
        cell.text = static_cast<const wchar_t*>(block);
    else if (type == ft_string)
        cell.text = corvel::AnsiToWide(static_cast<const char*>(block));
    else if (type == ft_numeric_32)
        cell.number = *static_cast<const int*>(block);
    (void)wide;
    return cell;
}

// Holds copies of all the thread reads, so the thread does not depend on the arguments of the call
// that started it.
struct CommandJob {
    decltype(&FsExecuteFile) execute;
    std::string path;
    std::string verb;
};

// The export takes non-const char pointers, so path and verb are copied into writable,
// null-terminated arrays.
DWORD WINAPI RunCommand(void* p)
{
    auto* job = static_cast<CommandJob*>(p);
    std::vector<char> path(job->path.begin(), job->path.end());
    path.push_back('\0');
    std::vector<char> verb(job->verb.begin(), job->verb.end());
    verb.push_back('\0');
    job->execute(nullptr, path.data(), verb.data());
    return 0;
}

} // namespace

// When the module did not load, the pointers keep their null defaults and HasContent answers
// false.
ColumnsPlugin::ColumnsPlugin(const panel::PanelSettings& settings) : panel::PluginCopy(settings)
{
    if (!Loaded())
        return;
    m_pExecute = reinterpret_cast<decltype(&FsExecuteFile)>(::GetProcAddress(Module(), "FsExecuteFile"));
    m_pGetValueW = reinterpret_cast<void*>(::GetProcAddress(Module(), "FsContentGetValueW"));
    m_pGetValue = reinterpret_cast<void*>(::GetProcAddress(Module(), "FsContentGetValue"));
    m_pGetField = reinterpret_cast<void*>(::GetProcAddress(Module(), "FsContentGetSupportedField"));
    m_pGetView = reinterpret_cast<void*>(::GetProcAddress(Module(), "FsContentGetDefaultView"));
}

bool ColumnsPlugin::HasContent() const noexcept
{
    return m_pExecute && m_pGetValueW && m_pGetValue && m_pGetField && m_pGetView;
}

Cell ColumnsPlugin::CellW(const std::wstring& path, int field, int flags) const
{
    std::vector<wchar_t> name(path.begin(), path.end());
    name.push_back(L'\0');
    alignas(8) unsigned char block[kValueBytes] = {};
    int type = reinterpret_cast<GetValueWFn>(m_pGetValueW)(name.data(), field, 0, block, sizeof(block), flags);
    return CellOf(type, block, true);
}

void ColumnsPlugin::StopCells(const std::wstring& path) const
{
    using StopFn = void(__stdcall*)(WCHAR*);
    auto pfnStop = reinterpret_cast<StopFn>(reinterpret_cast<void*>(::GetProcAddress(Module(), "FsContentStopGetValueW")));
    std::vector<wchar_t> name(path.begin(), path.end());
    name.push_back(L'\0');
    if (pfnStop)
        pfnStop(name.data());
}

Cell ColumnsPlugin::CellA(const std::string& path, int field) const
{
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    alignas(8) unsigned char block[kValueBytes] = {};
    int type = reinterpret_cast<GetValueFn>(m_pGetValue)(name.data(), field, 0, block, sizeof(block), 0);
    return CellOf(type, block, false);
}

int ColumnsPlugin::Field(int index, std::string& name) const
{
    // One size is passed for both buffers, so the two must stay equally large.
    char fieldName[256] = {}, units[256] = {};
    int type = reinterpret_cast<GetFieldFn>(m_pGetField)(index, fieldName, units, sizeof(fieldName));
    name = fieldName;
    return type;
}

bool ColumnsPlugin::DefaultView(std::string& contents, std::string& headers, std::string& widths,
                                std::string& options) const
{
    // The four buffers share the single length passed below; changing one means changing all of
    // them and the 1024.
    char c[1024] = {}, h[1024] = {}, w[1024] = {}, o[1024] = {};
    BOOL ok = reinterpret_cast<GetViewFn>(m_pGetView)(c, h, w, o, 1024);
    contents = c;
    headers = h;
    widths = w;
    options = o;
    return ok != FALSE;
}

// Polls for the thread's dialogs, answers each one and appends its text to `boxes`, which is not
// cleared first. True means that the command ended, not that it succeeded.
bool ColumnsPlugin::Command(const std::string& path, const std::string& line, std::vector<std::string>& boxes,
                            const Answer& answer) const
{
    auto* job = new CommandJob{m_pExecute, path, "quote " + line};
    DWORD threadId = 0;
    HANDLE thread = ::CreateThread(nullptr, 0, RunCommand, job, 0, &threadId);
    if (!thread) {
        // No thread took the job over, so it is freed here.
        delete job;
        return false;
    }
    // The command's boxes come one after the other on its thread; its
    // progress windows belong to threads of their own and close themselves.
    const DWORD start = ::GetTickCount();
    bool ended = false;
    // The unsigned difference stays right when the tick count wraps round to 0.
    while (!ended && ::GetTickCount() - start < 60000) {
        HWND box = testbed::FindTopWindow("#32770", "Corvel 2.4", threadId);
        std::string text;
        int button = IDOK;
        if (box) {
            // A message box is known by its title. The confirmation has an empty one, so it must
            // also contain the list control before it is taken for that dialog.
            text = testbed::ControlText(box, testbed::kMessageBoxTextId);
        } else if ((box = testbed::FindTopWindow("#32770", "", threadId)) != nullptr && ::GetDlgItem(box, kConfirmList)) {
            // The confirmation of the services to start or stop first.
            text = "confirm: " + testbed::ControlText(box, kConfirmInfo);
            button = IDYES;
        }
        if (box) {
            boxes.push_back(text);
            testbed::PressButton(box, answer ? answer(text) : button);
            // Without this wait the next round could find the same box again and record it twice.
            testbed::WaitForWindowGone(box, 5000);
        }
        // The 20 ms both pace the polling and notice the end of the thread.
        ended = ::WaitForSingleObject(thread, 20) == WAIT_OBJECT_0;
    }
    // After the 60 seconds a dialog that is still open is asked to close, and the command gets 5
    // seconds more.
    if (!ended) {
        if (HWND stuck = testbed::FindTopWindow("#32770", nullptr, threadId))
            ::PostMessageA(stuck, WM_CLOSE, 0, 0);
        ended = ::WaitForSingleObject(thread, 5000) == WAIT_OBJECT_0;
    }
    // A thread that is still running may still read the job, so it is freed only after the thread
    // has ended.
    if (ended)
        delete job;
    ::CloseHandle(thread);
    return ended;
}

// A service that cannot be opened gives the default view. Its state 0 is none of the SERVICE_
// states, so comparing it with a real state fails.
ManagerView ViewOf(const std::string& name)
{
    ManagerView view;
    corvel::UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    corvel::UniqueScHandle service(
        ::OpenServiceA(manager.get(), name.c_str(), SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS));
    if (!service)
        return view;
    SERVICE_STATUS_PROCESS status = {};
    DWORD needed = 0;
    if (::QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                               sizeof(status), &needed)) {
        view.state = status.dwCurrentState;
        view.processId = status.dwCurrentState == SERVICE_STOPPED ? 0 : status.dwProcessId;
    }
    // 8 KB is the most QueryServiceConfigW asks for, so no second call is needed. The strings
    // point into this block and are copied out before it goes.
    std::vector<BYTE> block(8192);
    if (::QueryServiceConfigW(service.get(), reinterpret_cast<QUERY_SERVICE_CONFIGW*>(block.data()),
                              static_cast<DWORD>(block.size()), &needed)) {
        const auto* config = reinterpret_cast<const QUERY_SERVICE_CONFIGW*>(block.data());
        view.binaryPath = config->lpBinaryPathName ? config->lpBinaryPathName : L"";
        view.startType = config->dwStartType;
    }
    return view;
}

} // namespace columns
