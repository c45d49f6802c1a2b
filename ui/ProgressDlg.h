#pragma once
// The small progress window of a long service-manager wait. Its modal loop
// runs on a thread of its own, so that it repaints and its Cancel button
// works while the waiting thread polls and sleeps. Only the window handle and
// the cancel and closing flags are shared between the two threads.
#include "platform/Handles.h"
#include "window/Dialog.h"

#include <atomic>
#include <string>

class CProgressDlg : public CDialog {
public:
    enum : int { kIdBar = 1015, kIdThirdLine = 1017, kIdMessage = 1018 };
    // The bar runs from 0 to 100 in steps of 5.
    enum : int { kBarMax = 100, kBarStep = 5 };

    // `strMessage` is the message line.
    explicit CProgressDlg(std::wstring strMessage);
    // Closes the window and waits for its thread.
    ~CProgressDlg() override;

    // Starts the window's thread and waits, bounded, until the window exists
    // or its thread gave up. False when there is no window; the caller then
    // waits without one.
    bool Show();
    // The window, or null when it does not exist (yet or any more).
    HWND Window() const noexcept { return m_hWindow.load(); }
    bool IsCancelled() const noexcept { return m_bCancelled.load() != FALSE; }

    // Pauses the calling thread; returns at once, true, when the user cancels.
    bool SleepUnlessCancelled(DWORD dwMs) const noexcept;
    void StepIt() const noexcept;
    void SetFull() const noexcept;
    // Ends the window with 0: the wait is over.
    void Finish() const noexcept;
    // Closes the window if it still exists and waits until its thread has
    // ended; afterwards nothing of this object is used by another thread.
    void Close() noexcept;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD wId, WORD wNotifyCode, HWND hControl) override;
    BOOL OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
    void OnDestroy() override;

private:
    static DWORD WINAPI ThreadProc(void* pParam);
    void RunModal() noexcept;

    // Written on the window's thread, read on the waiting one.
    std::atomic<HWND> m_hWindow{nullptr};
    std::atomic<BOOL> m_bCancelled{FALSE};
    // Set by Close: a window that appears after it ends at once.
    std::atomic<BOOL> m_bClosing{FALSE};

    // Set before the thread starts, read-only afterwards.
    std::wstring m_strMessage;
    // Signalled with the cancel flag, so that a pause ends at once.
    corvel::UniqueKernelHandle m_hCancelled;
    // Signalled when the window exists.
    corvel::UniqueKernelHandle m_hReady;
    corvel::UniqueKernelHandle m_hThread;
};
