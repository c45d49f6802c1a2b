#pragma once
// Pages of the plugin shown in a property sheet of the test's own, on a
// thread of their own, and worked from the test's thread as a user would.
#include "sheet/SheetBed.h"
#include "support/Ui.h"
#include "window/PropertySheet.h"

#include <commctrl.h>
#include <memory>
#include <string>
#include <vector>

namespace pagebed {

using sheetbed::kApplyId;
constexpr DWORD kBoundMs = 10000;

class ShownSheet {
public:
    // The pages must outlive the object. The sheet starts on `nStartPage`.
    ShownSheet(std::vector<CPropertyPage*> pages, const char* pszCaption = "Corvel test sheet", UINT nStartPage = 0);
    // Cancels the sheet if it is still open and waits for its thread.
    ~ShownSheet();
    ShownSheet(const ShownSheet&) = delete;
    ShownSheet& operator=(const ShownSheet&) = delete;

    HWND Sheet() const noexcept { return m_hSheet; }
    DWORD ThreadId() const noexcept { return m_Thread.ThreadId(); }
    // The page window shown now.
    HWND CurrentPage() const;
    // Presses a sheet button (IDOK, IDCANCEL, kApplyId) and, for OK and
    // Cancel, waits until the sheet has closed.
    bool Press(int nId);
    std::vector<std::string> TabTitles() const;

private:
    CPropertySheet m_Sheet;
    std::string m_strCaption;
    UINT m_nStartPage;
    testbed::UiThread m_Thread;
    HWND m_hSheet = nullptr;
};

// Tree entries as the user sees them: text, image, whether an expand button
// shows, and the entries below (read whether expanded or not).
struct TreeEntry {
    std::string text;
    int image = -1;
    bool bButton = false;
    std::vector<TreeEntry> children;
};
std::vector<TreeEntry> ReadTree(HWND hTree, HTREEITEM hParent = TVI_ROOT);
std::vector<std::string> Texts(const std::vector<TreeEntry>& entries);
// Expands an entry as the + key does, and waits until the tree has done it.
void ExpandEntry(HWND hTree, HTREEITEM hItem);
void CollapseEntry(HWND hTree, HTREEITEM hItem);
// The entry with this text among the children of hParent, or null.
HTREEITEM FindEntry(HWND hTree, HTREEITEM hParent, const std::string& text);

// Clicks a check box or button of a page of another thread and waits until
// the page has handled it.
void Click(HWND hPage, int nId);

} // namespace pagebed

namespace pagebed {

// A stand-in for the host's main window, on a thread with a message loop of
// its own (the plugin sends it the reread command and waits for it): counts
// the panel rereads asked for while it is the plugin's host window.
class HostRecorder {
public:
    HostRecorder();
    ~HostRecorder();
    HostRecorder(const HostRecorder&) = delete;
    HostRecorder& operator=(const HostRecorder&) = delete;

    int Rereads() const noexcept;

private:
    std::unique_ptr<testbed::UiThread> m_pThread;
    HWND m_hSaved = nullptr;
};

// Posts a key press to a control, as the keyboard would deliver it.
void PressKey(HWND hControl, WPARAM vk, bool bDown = true, bool bUp = true);

} // namespace pagebed

namespace pagebed {

// Every visible control of the page shows its whole text and overlaps no
// other; each fault is a test failure naming the control.
void ExpectTidyLayout(HWND hPage);
// The sheet as a picture, bin\screenshots\<name>.png.
void SaveScreenshot(HWND hSheet, const std::string& name);

} // namespace pagebed

namespace pagebed {

// "en" or "ru", by the thread's user-interface language.
std::string LanguageTag();

} // namespace pagebed
