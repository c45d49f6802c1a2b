// A service's failure actions and its flag for stops with errors, with the
// UTF-16 functions of the service manager.
#include "service/FailureActions.h"

#include "platform/Privilege.h"
#include "service/GrowingQuery.h"
#include "service/ServiceConfig2W.h"

#include <optional>

namespace corvel {

namespace {

constexpr wchar_t kShutdownPrivilege[] = L"SeShutdownPrivilege";

std::wstring TextOf(const wchar_t* pszText) { return pszText ? pszText : L""; }

DWORD ReadActions(SC_HANDLE hService, FailureActionsConfig& config)
{
    HeapBuffer buffer;
    if (DWORD dwResult = QueryConfig2W(hService, SERVICE_CONFIG_FAILURE_ACTIONS, buffer))
        return dwResult;
    if (!buffer.get() || buffer.size() < sizeof(SERVICE_FAILURE_ACTIONSW))
        return ErrorFromWin32(ERROR_INVALID_DATA);
    const auto& answer = *buffer.as<SERVICE_FAILURE_ACTIONSW>();
    // No more actions than the block can hold.
    if (answer.cActions && (!answer.lpsaActions || answer.cActions > buffer.size() / sizeof(SC_ACTION)))
        return ErrorFromWin32(ERROR_INVALID_DATA);
    config.dwResetPeriod = answer.dwResetPeriod;
    config.strRebootMessage = TextOf(answer.lpRebootMsg);
    config.strCommand = TextOf(answer.lpCommand);
    config.actions.assign(answer.lpsaActions, answer.lpsaActions + answer.cActions);
    return 0;
}

// A system that does not know the flag gives success with both fields false; other errors are
// passed on.
DWORD ReadFlag(SC_HANDLE hService, FailureActionsConfig& config)
{
    FailureActionsFlag flag{};
    DWORD dwResult = QueryFixedConfig2W(hService, kConfigFailureActionsFlag, flag);
    if (dwResult == ErrorFromWin32(kUnknownSetting)) {
        config.bHasNonCrashFlag = false;
        config.bActionsOnNonCrash = false;
        return 0;
    }
    if (dwResult)
        return dwResult;
    config.bHasNonCrashFlag = true;
    config.bActionsOnNonCrash = flag.fFailureActionsOnNonCrashFailures != FALSE;
    return 0;
}

} // namespace

bool SameActions(const std::vector<SC_ACTION>& a, const std::vector<SC_ACTION>& b) noexcept
{
    if (a.size() != b.size())
        return false;
    // The equal sizes checked above keep b[i] in range.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Type != b[i].Type || a[i].Delay != b[i].Delay)
            return false;
    return true;
}

bool HasAction(const std::vector<SC_ACTION>& actions, SC_ACTION_TYPE type) noexcept
{
    for (const SC_ACTION& action : actions)
        if (action.Type == type)
            return true;
    return false;
}

DWORD QueryFailureActions(SC_HANDLE hManager, const wchar_t* pszService, FailureActionsConfig& config)
{
    // Filled in place of config, so the caller's copy changes only when both reads succeed.
    FailureActionsConfig read;
    DWORD dwResult = 0;
    DWORD dwOpen = WithServiceW(hManager, pszService, SERVICE_QUERY_CONFIG, [&](SC_HANDLE hService) {
        dwResult = ReadActions(hService, read);
        // Skipped after a failure, so the first error is the one returned.
        if (dwResult == 0)
            dwResult = ReadFlag(hService, read);
        return TRUE;
    });
    if (dwOpen)
        return dwOpen;
    if (dwResult == 0)
        config = std::move(read);
    return dwResult;
}

DWORD ChangeFailureActions(SC_HANDLE hManager, const wchar_t* pszService, const FailureActionsConfig& before,
                           const FailureActionsConfig& after)
{
    // Each part is compared on its own to decide what is sent. If just one delay goes from 1000 to
    // 5000, only bActions is set: both texts are passed as null and the flag is not written.
    bool bActions = before.dwResetPeriod != after.dwResetPeriod || !SameActions(before.actions, after.actions);
    bool bMessage = before.strRebootMessage != after.strRebootMessage;
    bool bCommand = before.strCommand != after.strCommand;
    // Where the system lacks the flag, a difference in it is ignored rather than sent and refused.
    bool bFlag = after.bHasNonCrashFlag && before.bActionsOnNonCrash != after.bActionsOnNonCrash;
    if (!bActions && !bMessage && !bCommand && !bFlag)
        return 0;

    // The system asks for these where the actions it is given hold a
    // restart of the service or of the computer.
    bool bRestart = bActions && HasAction(after.actions, SC_ACTION_RESTART);
    bool bReboot = bActions && HasAction(after.actions, SC_ACTION_REBOOT);
    // The start right is requested only when a restart action is actually being written, so a
    // caller without it can still change just the texts.
    DWORD dwAccess = SERVICE_CHANGE_CONFIG | (bRestart ? SERVICE_START : 0);

    CAdvapiFunction change("ChangeServiceConfig2W");
    auto pChange = change.Get<ChangeServiceConfig2WFn>();
    if (!pChange)
        return ErrorFromWin32(ERROR_PROC_NOT_FOUND);

    return WithServiceW(hManager, pszService, dwAccess, [&](SC_HANDLE hService) {
        if (bActions || bMessage || bCommand) {
            // The structure takes pointers to non-const data and `after` is const, hence these
            // copies. They must live until pChange has returned.
            std::wstring strMessage = after.strRebootMessage;
            std::wstring strCommand = after.strCommand;
            std::vector<SC_ACTION> actions = after.actions;
            SC_ACTION none{SC_ACTION_NONE, 0};
            SERVICE_FAILURE_ACTIONSW info{};
            info.dwResetPeriod = after.dwResetPeriod;
            // Null leaves a text as it is; an empty one clears it.
            info.lpRebootMsg = bMessage ? strMessage.data() : nullptr;
            info.lpCommand = bCommand ? strCommand.data() : nullptr;
            if (bActions) {
                // Null would leave the actions and the reset period as they
                // are: an empty list is passed as a list of none.
                info.cActions = static_cast<DWORD>(actions.size());
                // An empty vector's data() may be null, so `none` supplies an address; with
                // cActions 0 it is not counted as an action.
                info.lpsaActions = actions.empty() ? &none : actions.data();
            }
            // Declared outside the if so that the privilege object lives through the pChange call
            // below; it is gone before the flag is written.
            std::optional<CEnabledPrivilege> shutdown;
            if (bReboot) {
                shutdown.emplace(kShutdownPrivilege);
                // A refusal ends the change before anything is written. Its code is cut to the low
                // 16 bits, for example 0x80070522 to 0x0522 (1314), and left as the last error to
                // explain the FALSE.
                if (DWORD dwRefused = shutdown->Result()) {
                    ::SetLastError(dwRefused & 0xFFFF);
                    return FALSE;
                }
            }
            if (!pChange(hService, SERVICE_CONFIG_FAILURE_ACTIONS, &info))
                return FALSE;
        }
        // The flag is a setting of its own and needs a second call. If that call fails, the
        // actions and texts written above stay changed.
        if (bFlag) {
            FailureActionsFlag flag{after.bActionsOnNonCrash ? TRUE : FALSE};
            if (!pChange(hService, kConfigFailureActionsFlag, &flag))
                return FALSE;
        }
        return TRUE;
    });
}

} // namespace corvel
