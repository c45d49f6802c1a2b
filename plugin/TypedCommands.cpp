// Commands typed at the host's command line, carried out on the computer of
// the panel they were typed in. Services are started, stopped and restarted
// as the General page does it (the services they need or that need them
// confirmed first, the progress window, an error box per failure); names
// that match nothing are reported and the others still done; the panel is
// reread after every command that acted.
#include "config/PluginConfig.h"
#include "platform/ErrorCode.h"
#include "plugin/CompareCommand.h"
#include "plugin/PathNames.h"
#include "plugin/ServicePlugin.h"
#include "plugin/TypedCommand.h"
#include "res/StringIds.h"
#include "service/NameMatch.h"
#include "service/ServiceExtras.h"
#include "service/ServiceManager.h"
#include "service/ServiceProcess.h"
#include "service/Dependencies.h"
#include "ui/ProgressReport.h"
#include "ui/Strings.h"

#include <string>
#include <vector>

namespace {

void ShowNote(const std::wstring& text) { ShowMessageBox(text, MB_ICONINFORMATION); }

void ShowIfFailed(HWND hOwner, DWORD dwError)
{
    if (dwError)
        ShowErrorBoxOn(hOwner, dwError);
}

std::wstring HelpText()
{
    std::wstring text = LoadResString(IDS_CMD_HELP);
    for (UINT uId = IDS_CMD_USAGE_START; uId <= IDS_CMD_USAGE_HELP; ++uId)
        text += L"\n" + LoadResString(uId);
    text += L"\n" + LoadResString(IDS_CMD_USAGE_COMPARE);
    return text;
}

// The program of a command line: the quoted part, else up to the first
// blank; its file name only.
std::wstring ProgramName(const std::wstring& commandLine)
{
    std::wstring program;
    if (!commandLine.empty() && commandLine[0] == L'"') {
        size_t end = commandLine.find(L'"', 1);
        program = commandLine.substr(1, end == std::wstring::npos ? std::wstring::npos : end - 1);
    } else {
        program = commandLine.substr(0, commandLine.find(L' '));
    }
    size_t slash = program.find_last_of(L"\\/");
    return slash == std::wstring::npos ? program : program.substr(slash + 1);
}

class CCommandRun {
public:
    CCommandRun(const TypedCommand& command, const wchar_t* pszComputer, HWND hOwner)
        : m_Command(command), m_pszComputer(pszComputer), m_hOwner(hOwner), m_List(m_Manager.ListOf(pszComputer))
    {
    }

    // False when the computer's services could not be listed (shown).
    bool Run()
    {
        std::vector<size_t> matched;
        {
            // The connection the listing uses stays for the kill's
            // questions; every action opens its own.
            CManagerSession session(m_pszComputer, GENERIC_READ | SC_MANAGER_ENUMERATE_SERVICE);
            if (!session || !m_Manager.EnumServices(session)) {
                ShowIfFailed(m_hOwner, corvel::LastFailureCode());
                return false;
            }
            std::vector<corvel::NamedService> named;
            named.reserve(m_List.m_Services.size());
            for (const CServiceInfo& service : m_List.m_Services)
                named.push_back({service.m_strName, service.m_strDisplayName});
            corvel::NameSelection selection = corvel::SelectByNames(m_Command.args, named);
            ReportUnmatched(selection.unmatched);

            if (m_Command.verb == CommandVerb::kKill) {
                if (selection.matched.size() > 1)
                    ShowNote(FormatResString(IDS_CMD_KILL_AMBIGUOUS, m_Command.args.front()));
                else if (selection.matched.size() == 1)
                    Kill(session, m_List.m_Services[selection.matched.front()]);
                return true;
            }
            matched = std::move(selection.matched);
        }
        for (size_t index : matched)
            Act(m_List.m_Services[index]);
        return true;
    }

private:
    void ReportUnmatched(const std::vector<std::wstring>& unmatched)
    {
        if (unmatched.empty())
            return;
        std::wstring text;
        for (const std::wstring& name : unmatched) {
            if (!text.empty())
                text += L"\n";
            text += FormatResString(IDS_CMD_NO_MATCH, name);
        }
        ShowMessageBox(text, MB_ICONEXCLAMATION);
    }

    void Act(CServiceInfo& service)
    {
        switch (m_Command.verb) {
        case CommandVerb::kStart: {
            // Start also continues a paused service.
            CProgressReport report(m_hOwner);
            CDependencyPlan required;
            ShowIfFailed(m_hOwner, required.StartWithRequired(service, report));
            break;
        }
        case CommandVerb::kStop: {
            CProgressReport report(m_hOwner);
            CDependencyPlan dependents;
            ShowIfFailed(m_hOwner, dependents.StopWithDependents(service, report));
            break;
        }
        case CommandVerb::kRestart: {
            CProgressReport report(m_hOwner);
            // A stopped service is only started; a declined stop ends there.
            if (service.m_dwCurrentState != SERVICE_STOPPED) {
                CDependencyPlan dependents;
                DWORD dwError = dependents.StopWithDependents(service, report);
                if (dwError || dependents.m_bDeclined) {
                    ShowIfFailed(m_hOwner, dwError);
                    break;
                }
            }
            CDependencyPlan required;
            ShowIfFailed(m_hOwner, required.StartWithRequired(service, report));
            break;
        }
        case CommandVerb::kPause: {
            CProgressReport report(m_hOwner);
            CManagerSession session(service, GENERIC_READ);
            ShowIfFailed(m_hOwner, session ? service.Pause(session.Handle(), report) : corvel::LastFailureCode());
            break;
        }
        case CommandVerb::kContinue: {
            // Only a paused service continues: a start request is no
            // continue.
            if (service.m_dwCurrentState != SERVICE_PAUSED) {
                ShowIfFailed(m_hOwner, corvel::ErrorFromWin32(ERROR_INVALID_SERVICE_CONTROL));
                break;
            }
            CProgressReport report(m_hOwner);
            CManagerSession session(service, GENERIC_READ);
            ShowIfFailed(m_hOwner, session ? service.Start(session.Handle(), report) : corvel::LastFailureCode());
            break;
        }
        case CommandVerb::kType:
            SetStartType(service);
            break;
        default:
            break;
        }
    }

    void SetStartType(CServiceInfo& service)
    {
        CManagerSession session(service, GENERIC_READ);
        if (!session) {
            ShowIfFailed(m_hOwner, corvel::LastFailureCode());
            return;
        }
        const std::wstring& name = service.m_strName;
        if (m_Command.bDelayed) {
            // The delay first: where the system has none, nothing changes.
            DWORD dwError = SetDelayedAutoStart(session.Handle(), name.c_str(), true);
            if (!dwError)
                dwError = service.SetStartType(session.Handle(), m_Command.dwStartType);
            ShowIfFailed(m_hOwner, dwError);
            return;
        }
        DWORD dwError = service.SetStartType(session.Handle(), m_Command.dwStartType);
        if (!dwError && m_Command.dwStartType == SERVICE_AUTO_START && IsDelayed(session.Handle(), name))
            dwError = SetDelayedAutoStart(session.Handle(), name.c_str(), false);
        ShowIfFailed(m_hOwner, dwError);
    }

    static bool IsDelayed(SC_HANDLE hManager, const std::wstring& name)
    {
        corvel::UniqueScHandle service(::OpenServiceW(hManager, name.c_str(), SERVICE_QUERY_CONFIG));
        if (!service)
            return false;
        CServiceExtrasReader reader;
        corvel::HeapBuffer scratch;
        ServiceExtras extras;
        reader.Read(service.get(), extras, scratch);
        return extras.bDelayedStart;
    }

    void Kill(const CManagerSession& session, CServiceInfo& service)
    {
        // A process id of another computer names some process of this one.
        if (m_pszComputer) {
            ShowNote(FormatResString(IDS_CMD_KILL_REMOTE, m_pszComputer));
            return;
        }
        SC_HANDLE hManager = session.Handle();
        const std::wstring& name = service.m_strName;
        const DWORD dwProcessId = ServiceProcessId(hManager, name.c_str());
        if (dwProcessId == 0) {
            ShowNote(FormatResString(IDS_CMD_KILL_NO_PROCESS, service.m_strDisplayName));
            return;
        }
        std::wstring question = FormatResString(IDS_CMD_KILL_ASK, ProgramName(QueriedPath(hManager, service)),
                                                std::to_wstring(dwProcessId), service.m_strDisplayName);
        std::wstring others;
        for (const CServiceInfo& other : m_List.m_Services) {
            if (&other == &service || other.m_dwCurrentState == SERVICE_STOPPED)
                continue;
            if (ServiceProcessId(hManager, other.m_strName.c_str()) == dwProcessId)
                others += L"\n" + other.m_strDisplayName + L" (" + other.m_strName + L")";
        }
        if (!others.empty())
            question += L"\n\n" + LoadResString(IDS_CMD_KILL_ALSO) + others;
        if (ShowMessageBox(question, MB_ICONEXCLAMATION | MB_YESNO | MB_DEFBUTTON2) != IDYES)
            return;
        ShowIfFailed(m_hOwner, EndServiceProcess(hManager, name.c_str(), dwProcessId));
    }

    static std::wstring QueriedPath(SC_HANDLE hManager, CServiceInfo& service)
    {
        service.QueryConfig(hManager);
        return service.m_strBinaryPath;
    }

    const TypedCommand& m_Command;
    const wchar_t* m_pszComputer;
    HWND m_hOwner;
    // This command's own list: the panel's list stays as the listing left
    // it.
    CServiceManager m_Manager;
    CServiceList& m_List;
};

// The computer's name as the list keeps it: without the leading
// backslashes a user may type.
std::wstring ComputerArgument(const std::wstring& typed)
{
    size_t start = typed.find_first_not_of(L'\\');
    return start == std::wstring::npos ? std::wstring() : typed.substr(start);
}

void AddComputer(const std::wstring& typed)
{
    const std::wstring name = ComputerArgument(typed);
    if (name.empty()) {
        ShowNote(LoadResString(IDS_CMD_USAGE_ADD));
        return;
    }
    // As the Select computer dialog: only a computer that answers is added.
    {
        CManagerSession probe(name.c_str(), GENERIC_READ);
        if (!probe) {
            ShowLastErrorBox();
            return;
        }
    }
    g_Config.AddComputerUnique(name.c_str());
}

void RemoveComputer(const std::wstring& typed)
{
    const std::wstring name = ComputerArgument(typed);
    if (!g_Config.HasComputer(name.c_str())) {
        ShowNote(FormatResString(IDS_CMD_NO_COMPUTER, typed));
        return;
    }
    g_Config.RemoveComputer(name.c_str());
}

} // namespace

int CServicePlugin::RunTypedCommand(const wchar_t* pszPath, const std::wstring& line)
{
    const TypedCommand command = ParseTypedCommand(line);
    if (command.error == CommandError::kUnknownVerb) {
        ShowNote(FormatResString(IDS_CMD_UNKNOWN, command.word));
        return 0;
    }
    if (command.error == CommandError::kUsage) {
        ShowNote(LoadResString(UsageTextId(command.verb)));
        return 0;
    }
    switch (command.verb) {
    case CommandVerb::kHelp:
        ShowNote(HelpText());
        return 0;
    case CommandVerb::kAdd:
        AddComputer(command.args.front());
        ForgetContentLookup();
        RefreshPanel();
        return 0;
    case CommandVerb::kRemove:
        RemoveComputer(command.args.front());
        ForgetContentLookup();
        RefreshPanel();
        return 0;
    case CommandVerb::kCompare:
        RunCompareCommand(pszPath, command.args);
        return 0;
    default:
        break;
    }

    // The panel the command was typed in shows the root (the local computer)
    // or a computer's folder.
    wchar_t szName[kEntryNameSize] = {};
    PathToEntryName(pszPath ? pszPath : L"", szName);
    const std::wstring computer = szName;
    if (!computer.empty() && !g_Config.HasComputer(computer.c_str())) {
        ShowNote(FormatResString(IDS_CMD_NO_COMPUTER, computer));
        return 0;
    }
    // Every action names the panel's computer: its session and the records
    // it acts on carry it.
    bool bActed = false;
    {
        CCommandRun run(command, computer.empty() ? nullptr : computer.c_str(), m_hHostWnd);
        bActed = run.Run();
    }
    if (bActed)
        RefreshPanel();
    return 0;
}
