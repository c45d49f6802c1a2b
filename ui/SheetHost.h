#pragma once
// What a service's sheet and its pages need of the host, passed in by whoever
// shows the sheet: the window it belongs to, a way to have the host reread
// its panel, and the icons of service states.
#include <windows.h>

#include <string>

class CServiceInfo;

class ISheetHost {
public:
    // The host's main window: the sheet is modal on it.
    virtual HWND SheetOwner() = 0;
    virtual void RereadPanel() = 0;
    // Null when there is none to show; the host keeps it.
    virtual HICON StateIcon(const CServiceInfo& service) = 0;
    // The same icon drawn at another size (a list at a higher DPI): a new
    // icon the caller destroys, or null.
    virtual HICON SizedStateIcon(const CServiceInfo& service, int nSize) = 0;

    // What the host's last listing found of the service's command line and
    // program (kRiskUnquotedPath, kRiskWritableProgram; why the program's
    // access lists were not read), and for an unquoted path the file the
    // system tries first. False when the listing did not read them.
    virtual bool ListedPathRisk(const CServiceInfo&, DWORD& dwRisk, DWORD& dwProgramError, std::wstring& firstTried)
    {
        (void)dwRisk, (void)dwProgramError, (void)firstTried;
        return false;
    }

protected:
    ~ISheetHost() = default;
};
