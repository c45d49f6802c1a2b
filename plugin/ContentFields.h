#pragma once
// The columns the panel offers for services: their names and types, the
// default view, and each service's value, in the language of the calling
// thread (English or Russian, as the rest of the texts).
#include <windows.h>
#include <string>
#include <string_view>

// Field indexes, in the order the host is given them.
enum ContentField : int {
    kFieldStatus,
    kFieldStartupType,
    kFieldLogOnAs,
    kFieldDescription,
    kFieldServiceName,
    kFieldProcessId,
    kFieldExecutablePath,
    kFieldServiceType,
    kFieldErrorControl,
    kFieldDependencies,
    // Who may take the service over, as words (weak permissions, ...).
    kFieldRisk,
    // The computer the service runs on (its own name for this computer).
    kFieldComputer,
    kContentFieldCount
};

// What one row of the panel shows, as the listing holds it.
struct ServiceRow {
    std::wstring_view name; // the key name
    std::wstring_view binaryPath;
    std::wstring_view startName;
    std::wstring_view description;
    std::wstring_view dependencies; // as JoinDependencies gives it
    std::wstring_view computer;
    DWORD dwServiceType = 0;
    DWORD dwCurrentState = 0;
    DWORD dwStartType = 0;
    DWORD dwErrorControl = 0;
    DWORD dwProcessId = 0;
    LONG nAccountKind = 0;
    bool bDelayedStart = false;

    // The Risk field and the trigger start.
    bool bTriggerStart = false;
    DWORD dwRisk = 0;          // kRiskWeakPermissions, ...
    DWORD dwSecurityError = 0; // why the service's descriptor was not read
    DWORD dwProgramError = 0;  // why the program's access lists were not read
    bool bRiskRead = false;    // the listing read what the field needs
};

// The field's name; empty for an index out of range.
std::wstring ContentFieldName(int nField);
// The type the field is declared with: ft_numeric_32 for the process id,
// ft_string for the texts (handed out as ft_stringw by the wide function);
// ft_nomorefields past the last field.
int ContentFieldType(int nField);

// A value: ft_stringw with `text`, ft_numeric_32 with `nNumber`,
// ft_fieldempty, or ft_nosuchfield for an index out of range.
struct ContentValue {
    int nType = 0;
    std::wstring text;
    int nNumber = 0;
};
ContentValue ContentValueOf(const ServiceRow& row, int nField);

// A dependency list as the service manager keeps it (names one after the
// other, each ended by a NUL, an empty one last; groups start with '+'), as
// one line: "Alpha, Beta, +Group".
std::wstring JoinDependencies(const wchar_t* pszList);

// The columns the panel opens with, in the host's notation.
struct ContentView {
    std::wstring contents;
    std::wstring headers;
    std::wstring widths;
    std::wstring options;
};
ContentView DefaultContentView();
