#pragma once
// What one copy operation of the host (several files between its start and
// its end) asks once: the password of each account its services run under.
#include <windows.h>

#include <map>
#include <optional>
#include <string>

class CCopyBatch {
public:
    CCopyBatch() = default;
    ~CCopyBatch() { End(); }
    CCopyBatch(const CCopyBatch&) = delete;
    CCopyBatch& operator=(const CCopyBatch&) = delete;

    // The host's FsStatusInfo: a copy begins or ends. Without them each call
    // is an operation of its own.
    void Begin() { End(); m_bOpen = true; }
    void End() noexcept;
    // After a call outside any operation: nothing is kept.
    void EndOfCall() noexcept
    {
        if (!m_bOpen)
            End();
    }

    // The account's password, asked the first time (owned by `hOwner`);
    // nothing when the user cancelled, then or before in this operation.
    std::optional<std::wstring> Password(HWND hOwner, const std::wstring& account);

private:
    bool m_bOpen = false;
    // By account, without regard to case; an empty optional: cancelled.
    std::map<std::wstring, std::optional<std::wstring>> m_Passwords;
};
