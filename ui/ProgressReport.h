#pragma once
// The control report with windows: a progress window for each wait, owned
// by the window the action belongs to (the host's main window, or the
// sheet); the confirmation dialog; error boxes owned by the same window.
#include "service/ControlReport.h"
#include "ui/ProgressDlg.h"

#include <memory>

class CProgressReport : public IControlReport {
public:
    // `hOwner`: the window of the calling thread that the windows belong to
    // (null: none, they are top-level).
    explicit CProgressReport(HWND hOwner) noexcept : m_hOwner(hOwner) {}
    ~CProgressReport();
    CProgressReport(const CProgressReport&) = delete;
    CProgressReport& operator=(const CProgressReport&) = delete;

    void BeginWait(const CServiceInfo& service, DWORD dwTargetState) override;
    void Step() override;
    void Finished() override;
    void EndWait() override;
    bool Pause(DWORD dwMs) override;
    bool ConfirmFirst(const CServiceInfo& service, bool bStart, const std::vector<CServiceInfo>& first) override;
    void ShowError(DWORD dwCode) override;

    HWND Owner() const noexcept { return m_hOwner; }
    // The user pressed Cancel in one of this report's progress windows: a
    // batch of services ends after the one at hand.
    bool Cancelled() const noexcept { return m_bCancelled; }

private:
    HWND m_hOwner;
    bool m_bCancelled = false;
    std::unique_ptr<CProgressDlg> m_pProgress;
};
