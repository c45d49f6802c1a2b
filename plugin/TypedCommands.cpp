// Commands typed at the host's command line, carried out on the computer of
// the panel they were typed in. Services are started, stopped and restarted
// as the General page does it (the services they need or that need them
// confirmed first, the progress window, one summary of the failures); names
// that match nothing are reported and the others still done; the panel is
// reread after every command that acted.
#include "config/PluginConfig.h"
#include "platform/ErrorCode.h"
#include "plugin/CompareCommand.h"
#include "plugin/FleetListing.h"
#include "plugin/FleetNames.h"
#include "plugin/PathNames.h"
#include "plugin/ServicePlugin.h"
#include "plugin/TypedCommand.h"
#include "res/StringIds.h"
#include "service/NameMatch.h"
#include "service/ServiceExtras.h"
#include "service/ServiceManager.h"
#include "service/ServiceProcess.h"
#include "service/DelayedStart.h"
#include "service/Dependencies.h"
#include "ui/FailureSummary.h"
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

// The services one computer's batch acts on, found in that computer's own
// list: a command's list, so that the panel's stays as the listing left it.
struct ComputerBatch {
    std::wstring computer; // empty: this computer
    std::vector<std::wstring> patterns;
    CServiceManager manager;
    CServiceList* pList = nullptr;
    std::vector<size_t> matched;
    // Each pattern: whether it matched here.
    std::vector<bool> found;

    const wchar_t* ComputerOrNull() const noexcept { return computer.empty() ? nullptr : computer.c_str(); }
};

class CCommandRun {
public:
    CCommandRun(const TypedCommand& command, HWND hOwner) : m_Command(command), m_hOwner(hOwner), m_Report(hOwner) {}

    // Lists the batch's computer and finds its services; false (in the
    // summary) when it could not be listed.
    bool Select(ComputerBatch& batch)
    {
        batch.pList = &batch.manager.ListOf(batch.ComputerOrNull());
        CManagerSession session(batch.ComputerOrNull(), GENERIC_READ | SC_MANAGER_ENUMERATE_SERVICE);
        if (!session || !batch.manager.EnumServices(session)) {
            m_Summary.Add(batch.computer, std::wstring(), corvel::LastFailureCode());
            return false;
        }
        Match(batch);
        return true;
    }

    // The same for batches of several computers, listed at once: a
    // computer that does not answer holds none of the others.
    std::vector<ComputerBatch*> SelectAll(std::vector<ComputerBatch>& batches)
    {
        std::vector<ComputerBatch*> wanted, listed;
        std::vector<std::wstring> computers;
        for (ComputerBatch& batch : batches) {
            if (!batch.patterns.empty()) {
                wanted.push_back(&batch);
                computers.push_back(batch.computer);
            }
        }
        if (wanted.size() == 1) {
            if (Select(*wanted.front()))
                listed.push_back(wanted.front());
            return listed;
        }
        std::vector<ComputerListing> listings = ListComputers(computers);
        for (size_t i = 0; i < wanted.size(); ++i) {
            ComputerBatch& batch = *wanted[i];
            if (listings[i].dwError) {
                m_Summary.Add(batch.computer, std::wstring(), listings[i].dwError);
                continue;
            }
            batch.pList = &batch.manager.ListOf(batch.ComputerOrNull());
            batch.pList->m_Services = std::move(listings[i].services);
            Match(batch);
            listed.push_back(&batch);
        }
        return listed;
    }

private:
    static void Match(ComputerBatch& batch)
    {
        std::vector<corvel::NamedService> named;
        named.reserve(batch.pList->m_Services.size());
        for (const CServiceInfo& service : batch.pList->m_Services)
            named.push_back({service.m_strName, service.m_strDisplayName});
        corvel::NameSelection selection = corvel::SelectByNames(batch.patterns, named);
        batch.matched = std::move(selection.matched);
        batch.found.assign(batch.patterns.size(), true);
        for (const std::wstring& unmatched : selection.unmatched) {
            for (size_t i = 0; i < batch.patterns.size(); ++i) {
                if (batch.patterns[i] == unmatched)
                    batch.found[i] = false;
            }
        }
    }

public:

    // The services of every batch, one computer after the other and in the
    // list's order within one, until the user cancels: the service at hand
    // is finished, no other is begun.
    void Act(std::vector<ComputerBatch>& batches)
    {
        for (ComputerBatch& batch : batches) {
            for (size_t index : batch.matched) {
                if (m_Report.Cancelled())
                    return;
                CServiceInfo& service = batch.pList->m_Services[index];
                m_Summary.Add(batch.computer, service.m_strDisplayName, Act(service));
            }
        }
    }

    void Kill(ComputerBatch& batch)
    {
        CManagerSession session(batch.ComputerOrNull(), GENERIC_READ | SC_MANAGER_ENUMERATE_SERVICE);
        if (!session) {
            m_Summary.Add(batch.computer, std::wstring(), corvel::LastFailureCode());
            return;
        }
        Kill(session, *batch.pList, batch.pList->m_Services[batch.matched.front()]);
    }

    void ShowSummary() const { m_Summary.Show(m_hOwner); }
    void SetAcrossComputers(bool bAcross) noexcept { m_Summary.SetAcrossComputers(bAcross); }

private:
    DWORD Act(CServiceInfo& service)
    {
        switch (m_Command.verb) {
        case CommandVerb::kStart: {
            // Start also continues a paused service.
            CDependencyPlan required;
            return required.StartWithRequired(service, m_Report);
        }
        case CommandVerb::kStop: {
            CDependencyPlan dependents;
            return dependents.StopWithDependents(service, m_Report);
        }
        case CommandVerb::kRestart: {
            // A stopped service is only started; a declined or cancelled
            // stop ends there.
            if (service.m_dwCurrentState != SERVICE_STOPPED) {
                CDependencyPlan dependents;
                DWORD dwError = dependents.StopWithDependents(service, m_Report);
                if (dwError || dependents.m_bDeclined || m_Report.Cancelled())
                    return dwError;
            }
            CDependencyPlan required;
            return required.StartWithRequired(service, m_Report);
        }
        case CommandVerb::kPause: {
            CManagerSession session(service, GENERIC_READ);
            return session ? service.Pause(session.Handle(), m_Report) : corvel::LastFailureCode();
        }
        case CommandVerb::kContinue: {
            // Only a paused service continues: a start request is no
            // continue.
            if (service.m_dwCurrentState != SERVICE_PAUSED)
                return corvel::ErrorFromWin32(ERROR_INVALID_SERVICE_CONTROL);
            CManagerSession session(service, GENERIC_READ);
            return session ? service.Start(session.Handle(), m_Report) : corvel::LastFailureCode();
        }
        case CommandVerb::kType:
            return SetStartType(service);
        default:
            return 0;
        }
    }

    // As the General page: a delay that is to go goes first, then the start
    // type, then the delay of a delayed start, so that a failure on the way
    // never leaves a service that does not start automatically flagged
    // delayed.
    DWORD SetStartType(CServiceInfo& service)
    {
        CManagerSession session(service, GENERIC_READ);
        if (!session)
            return corvel::LastFailureCode();
        SC_HANDLE hManager = session.Handle();
        const wchar_t* pszName = service.m_strName.c_str();
        bool bSupported = false, bDelayed = false;
        if (corvel::QueryDelayedAutoStart(hManager, pszName, bSupported, bDelayed))
            bDelayed = false;
        DWORD dwError = 0;
        if (bDelayed && !m_Command.bDelayed)
            dwError = corvel::SetDelayedAutoStart(hManager, pszName, false);
        if (!dwError)
            dwError = service.SetStartType(hManager, m_Command.dwStartType);
        if (!dwError && m_Command.bDelayed && !bDelayed)
            dwError = corvel::SetDelayedAutoStart(hManager, pszName, true);
        return dwError;
    }

    void Kill(const CManagerSession& session, CServiceList& list, CServiceInfo& service)
    {
        // A process id of another computer names some process of this one.
        if (session.ComputerOrNull()) {
            ShowNote(FormatResString(IDS_CMD_KILL_REMOTE, session.Computer()));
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
        for (const CServiceInfo& other : list.m_Services) {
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
    HWND m_hOwner;
    // One progress report for the whole batch: its Cancel ends the batch.
    CProgressReport m_Report;
    CFailureSummary m_Summary;
};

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

bool SameName(const std::wstring& a, const std::wstring& b) noexcept
{
    return ::CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_EQUAL;
}

ComputerBatch& BatchOf(std::vector<ComputerBatch>& batches, const std::wstring& computer)
{
    for (ComputerBatch& batch : batches) {
        if (SameName(batch.computer, computer))
            return batch;
    }
    batches.emplace_back();
    batches.back().computer = computer;
    return batches.back();
}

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

    // The panel the command was typed in shows the root (the local computer),
    // a computer's folder, or the folder of every computer; `\COMPUTER\name`
    // names its computer in any of them.
    wchar_t szName[kEntryNameSize] = {};
    PathToEntryName(pszPath ? pszPath : L"", szName);
    const std::wstring folder = szName;
    const bool bFleet = folder == kAllComputersEntry;
    if (!folder.empty() && !bFleet && !g_Config.HasComputer(folder.c_str())) {
        ShowNote(FormatResString(IDS_CMD_NO_COMPUTER, folder));
        return 0;
    }
    const std::vector<std::wstring> scope = bFleet ? FleetComputers() : std::vector<std::wstring>{folder};

    // Every action names its computer: its session and the records it acts
    // on carry it. A batch per computer, in the order the computers are
    // listed.
    std::vector<ComputerBatch> batches;
    batches.reserve(scope.size() + command.args.size());
    for (const std::wstring& computer : scope)
        BatchOf(batches, computer);
    for (const std::wstring& word : command.args) {
        std::wstring computer, name;
        if (SplitComputerWord(word, computer, name)) {
            if (!computer.empty() && !g_Config.HasComputer(computer.c_str())) {
                ShowNote(FormatResString(IDS_CMD_NO_COMPUTER, computer));
                return 0;
            }
            BatchOf(batches, computer).patterns.push_back(name);
        } else {
            for (const std::wstring& in : scope)
                BatchOf(batches, in).patterns.push_back(word);
        }
    }
    bool bActed = false;
    {
        CCommandRun run(command, m_hHostWnd);
        size_t computers = 0;
        for (const ComputerBatch& batch : batches)
            computers += !batch.patterns.empty();
        run.SetAcrossComputers(computers > 1);
        const std::vector<ComputerBatch*> listed = run.SelectAll(batches);
        bActed = !listed.empty();
        // A word that matched on none of the computers it could.
        std::vector<std::wstring> unmatched;
        for (const std::wstring& word : command.args) {
            bool bFound = false;
            for (const ComputerBatch* pBatch : listed) {
                std::wstring computer, name;
                const std::wstring& pattern = SplitComputerWord(word, computer, name) ? name : word;
                for (size_t i = 0; i < pBatch->patterns.size(); ++i)
                    bFound = bFound || (pBatch->patterns[i] == pattern && pBatch->found[i]);
            }
            if (!bFound && !listed.empty())
                unmatched.push_back(word);
        }
        ReportUnmatched(unmatched);
        if (command.verb == CommandVerb::kKill) {
            size_t matches = 0;
            ComputerBatch* pOnly = nullptr;
            for (ComputerBatch* pBatch : listed) {
                matches += pBatch->matched.size();
                if (!pBatch->matched.empty())
                    pOnly = pBatch;
            }
            if (matches > 1)
                ShowNote(FormatResString(IDS_CMD_KILL_AMBIGUOUS, command.args.front()));
            else if (matches == 1)
                run.Kill(*pOnly);
        } else {
            run.Act(batches);
        }
        run.ShowSummary();
    }
    if (bActed)
        RefreshPanel();
    return 0;
}
