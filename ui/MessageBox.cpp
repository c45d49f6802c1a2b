// The plugin's message boxes: an error and a Yes/No question, both owned by
// the foreground window and carrying the plugin's caption.
#include "platform/ErrorCode.h"
#include "ui/Strings.h"

int ShowMessageBox(const std::wstring& strText, UINT uType)
{
    return ::MessageBoxW(::GetForegroundWindow(), strText.c_str(), kCaption, uType);
}

DWORD ShowErrorBox(DWORD dwCode)
{
    ShowMessageBox(FormatErrorText(dwCode), MB_ICONERROR);
    return dwCode;
}

DWORD ShowLastErrorBox()
{
    return ShowErrorBox(corvel::LastErrorCode());
}

int AskYesNo(UINT uId)
{
    std::wstring strText;
    LoadResString(uId, strText);
    int nAnswer = ShowMessageBox(strText, MB_ICONEXCLAMATION | MB_YESNO);
    // A box that could not be shown answers No: callers act only on Yes.
    return nAnswer == IDYES ? IDYES : IDNO;
}
