#include "ui/ProgressReport.h"

#include "platform/MessagePump.h"
#include "res/StringIds.h"
#include "res/resource.h"
#include "service/ServiceInfo.h"
#include "ui/DependencyDlg.h"
#include "ui/Strings.h"

#include <commctrl.h>

namespace {

// How long the full bar stays before the window goes.
constexpr DWORD kFullBarMs = 200;

UINT MessageIdFor(DWORD dwTargetState) noexcept
{
    switch (dwTargetState) {
    case SERVICE_STOPPED: return IDS_STOPPING;
    case SERVICE_RUNNING: return IDS_STARTING;
    case SERVICE_PAUSED: return IDS_PAUSING;
    default: return 0;
    }
}

} // namespace

CProgressReport::~CProgressReport() { EndWait(); }

void CProgressReport::BeginWait(const CServiceInfo& service, DWORD dwTargetState)
{
    EndWait();
    try {
        m_pProgress = std::make_unique<CProgressDlg>(
            FormatResString(MessageIdFor(dwTargetState), service.m_strDisplayName.c_str()), m_hOwner);
    } catch (...) {
        // No window: the wait goes on without one.
        return;
    }
    // The result is not needed: without a window, Window() is null and the steps do nothing.
    m_pProgress->Show();
}

void CProgressReport::Step()
{
    if (m_pProgress)
        m_pProgress->StepIt();
}

void CProgressReport::Finished()
{
    if (!m_pProgress || !m_pProgress->Window())
        return;
    m_pProgress->SetFull();
    if (m_pProgress->SleepUnlessCancelled(kFullBarMs))
        m_bCancelled = true;
    m_pProgress->Finish();
}

void CProgressReport::EndWait()
{
    if (m_pProgress) {
        m_pProgress->Close();
        m_bCancelled = m_bCancelled || m_pProgress->IsCancelled();
    }
    m_pProgress.reset();
}

bool CProgressReport::Pause(DWORD dwMs)
{
    if (m_pProgress) {
        const bool bCancelled = m_pProgress->SleepUnlessCancelled(dwMs);
        m_bCancelled = m_bCancelled || bCancelled;
        return bCancelled;
    }
    corvel::WaitDispatching(0, nullptr, dwMs);
    return false;
}

bool CProgressReport::ConfirmFirst(const CServiceInfo& service, bool bStart, const std::vector<CServiceInfo>& first)
{
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&icc);
    CDependencyDlg dlg(service.m_strName, bStart, first);
    INT_PTR nAnswer = dlg.DoModal(ResourceInstance(), IDD_DEPENDENCIES_CONFIRM, m_hOwner);
    // A dialog that could not be shown is no Yes.
    return nAnswer == IDYES;
}

void CProgressReport::ShowError(DWORD dwCode) { ShowErrorBoxOn(m_hOwner, dwCode); }
