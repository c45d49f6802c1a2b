#include "ui/StartTypeList.h"

#include "res/StringIds.h"
#include "ui/Strings.h"

#include <iterator>

namespace {

// Lies above the start types, which are 0 to 4: automatic is 2, delayed automatic 0x10002.
constexpr DWORD kDelayedBit = 0x10000;

struct Entry {
    DWORD dwStartType;
    bool bDelayed;
    UINT uTextId;
};
constexpr Entry kEntries[] = {
    {SERVICE_AUTO_START, true, IDS_START_DELAYED},
    {SERVICE_AUTO_START, false, IDS_START_AUTO},
    {SERVICE_DEMAND_START, false, IDS_START_DEMAND},
    {SERVICE_DISABLED, false, IDS_START_DISABLED},
};

DWORD CodeOf(DWORD dwStartType, bool bDelayed) noexcept { return dwStartType | (bDelayed ? kDelayedBit : 0); }

// The entry's text where a trigger starts the service.
UINT TriggerTextId(const Entry& entry) noexcept
{
    switch (entry.uTextId) {
    case IDS_START_DELAYED: return IDS_START_DELAYED_TRIGGER;
    case IDS_START_AUTO: return IDS_START_AUTO_TRIGGER;
    case IDS_START_DEMAND: return IDS_START_DEMAND_TRIGGER;
    default: return entry.uTextId;
    }
}

} // namespace

void FillStartTypes(HWND hList, bool bWithDelayed, bool bTriggerStart)
{
    ::SendMessageW(hList, CB_RESETCONTENT, 0, 0);
    for (const Entry& entry : kEntries) {
        if (entry.bDelayed && !bWithDelayed)
            continue;
        std::wstring text = LoadResString(bTriggerStart ? TriggerTextId(entry) : entry.uTextId);
        LRESULT nIndex = ::SendMessageW(hList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (nIndex >= 0)
            ::SendMessageW(hList, CB_SETITEMDATA, static_cast<WPARAM>(nIndex), CodeOf(entry.dwStartType, entry.bDelayed));
    }
}

void SelectStartType(HWND hList, const StartTypeChoice& choice)
{
    // Delayed start counts only for an automatic service; where the list
    // has no delayed entry it shows as Automatic.
    bool bDelayed = choice.bDelayed && choice.dwStartType == SERVICE_AUTO_START;
    LRESULT nCount = ::SendMessageW(hList, CB_GETCOUNT, 0, 0);
    WPARAM nSelect = static_cast<WPARAM>(-1);
    // The second pass drops the delayed bit: in a list without the delayed entry 0x10002 is not
    // found, then 2 is. A type not listed, such as a driver's boot start, leaves -1, which clears
    // the selection.
    for (int pass = 0; pass < 2 && nSelect == static_cast<WPARAM>(-1); ++pass) {
        DWORD dwWanted = CodeOf(choice.dwStartType, pass == 0 && bDelayed);
        for (LRESULT i = 0; i < nCount; ++i)
            if (static_cast<DWORD>(::SendMessageW(hList, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == dwWanted)
                nSelect = static_cast<WPARAM>(i);
    }
    ::SendMessageW(hList, CB_SETCURSEL, nSelect, 0);
}

bool SelectedStartType(HWND hList, StartTypeChoice& choice)
{
    LRESULT nIndex = ::SendMessageW(hList, CB_GETCURSEL, 0, 0);
    // With nothing selected the index is CB_ERR (-1), and choice is left unchanged.
    if (nIndex < 0)
        return false;
    auto dwCode = static_cast<DWORD>(::SendMessageW(hList, CB_GETITEMDATA, static_cast<WPARAM>(nIndex), 0));
    choice.dwStartType = dwCode & ~kDelayedBit;
    choice.bDelayed = (dwCode & kDelayedBit) != 0;
    return true;
}
