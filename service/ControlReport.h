#pragma once
// What a control operation tells whoever started it, and what it asks of
// them: the progress of each wait for a state, pauses that the user may cut
// short, the confirmation of the services to act on first, and the errors
// worth showing. The service layer shows nothing itself: ui/ answers with
// windows (CProgressReport), a test may answer by recording.
#include <windows.h>

#include <vector>

class CServiceInfo;

class IControlReport {
public:
    // A wait for `service` to reach `dwTargetState` begins: nothing done yet.
    virtual void BeginWait(const CServiceInfo& service, DWORD dwTargetState) = 0;
    // One more poll without the state reached.
    virtual void Step() = 0;
    // The wait is over and not cancelled (the state was reached, or the polls
    // ran out).
    virtual void Finished() = 0;
    // The wait's end, whatever happened; after BeginWait, always called.
    virtual void EndWait() = 0;
    // Pauses for `dwMs`; true, at once, when the user cancelled the wait.
    virtual bool Pause(DWORD dwMs) = 0;

    // Before `service` is started (`bStart`) or stopped, the services of
    // `first` are, in that order: true to go on, false to do nothing at all.
    virtual bool ConfirmFirst(const CServiceInfo& service, bool bStart, const std::vector<CServiceInfo>& first) = 0;
    // A failure the user is to see (an error code, never 0).
    virtual void ShowError(DWORD dwCode) = 0;

protected:
    ~IControlReport() = default;
};
