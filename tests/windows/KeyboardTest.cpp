// Every page and dialog worked with the keyboard alone, in the language of the
// test's locale: each label and button has a mnemonic no other control of its
// page shares, Tab walks the controls in reading order, Alt with a label's
// letter reaches the field it names, and Esc or the close box cancel.
#include "WindowBed.h"

#include "support/ServiceSettingsStore.h"
#include "support/WideText.h"

#include "config/PluginConfig.h"
#include "service/ServiceManager.h"

#include <map>

using namespace windowbed;

namespace {

class KeyboardTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        m_pGraph = std::make_unique<ServiceGraph>(Graph{{"A", {"B"}}});
        ASSERT_TRUE(m_pGraph->valid());
        g_Config.SetCurrentComputer(nullptr);
        CManagerSession session(nullptr, GENERIC_READ);
        ASSERT_TRUE(session && g_ServiceManager.EnumServices(session));
    }
    std::vector<WindowCase> Windows() { return EveryWindow(testbed::W(m_pGraph->DisplayName("A")), testbed::W(m_pGraph->Name("B"))); }

    // Runs `check` on every surface of every window, each window shown afresh.
    void ForEverySurface(const std::function<void(ShownWindow&, const Surface&)>& check)
    {
        for (const WindowCase& window : Windows()) {
            SCOPED_TRACE(window.name);
            std::unique_ptr<ShownWindow> shown = window.show();
            ASSERT_GT(shown->SurfaceCount(), 0);
            for (int i = 0; i < shown->SurfaceCount(); ++i) {
                Surface surface = shown->ShowSurface(i);
                SCOPED_TRACE(surface.name);
                ASSERT_TRUE(surface.hClient);
                check(*shown, surface);
            }
        }
    }

    std::unique_ptr<ServiceGraph> m_pGraph;
    // Wine keeps no failure actions: the Recovery page reads them from here,
    // as Windows would answer, so that it is walked enabled.
    testbed::ServiceSettingsStore m_Store;
};

// The Tab stop that follows `index` in z-order: where the dialog manager
// takes the focus for a label's mnemonic.
const Control* NextTabStop(const std::vector<Control>& controls, size_t index)
{
    for (size_t i = index + 1; i < controls.size(); ++i)
        if (controls[i].bTabStop)
            return &controls[i];
    return nullptr;
}

// Where the focus is when it is on no control of the page, for messages.
std::string FocusDescription(DWORD dwThread)
{
    HWND hFocus = FocusOf(dwThread);
    if (!hFocus)
        return "nothing";
    char name[64] = {};
    ::GetClassNameA(hFocus, name, sizeof(name));
    return std::string(name) + " " + std::to_string(::GetDlgCtrlID(hFocus)) + " outside the page";
}

TEST_F(KeyboardTest, EveryLabelAndButtonHasAMnemonicNoOtherOnItsPageHas)
{
    ForEverySurface([](ShownWindow&, const Surface& surface) {
        std::vector<Control> named;
        for (const Control& c : Controls(surface.hClient))
            if (c.bNamed)
                named.push_back(c);
        // The sheet's own buttons answer Alt on every page too.
        for (const Control& c : SheetButtons(surface.hTop, surface.hClient))
            named.push_back(c);
        EXPECT_GE(named.size(), 2u);
        std::map<wchar_t, std::string> taken;
        for (const Control& c : named) {
            const wchar_t letter = Mnemonic(c.text);
            // OK and Cancel are Enter and Esc, and carry no letter in
            // Windows' own dialogs either.
            if (c.nId == IDOK || c.nId == IDCANCEL)
                continue;
            if (!letter) {
                ADD_FAILURE() << Describe(c) << " has no mnemonic";
                continue;
            }
            auto [it, bNew] = taken.emplace(letter, Describe(c));
            EXPECT_TRUE(bNew) << Describe(c) << " has the mnemonic of " << it->second;
        }
    });
}

TEST_F(KeyboardTest, TabVisitsTheControlsInReadingOrder)
{
    ForEverySurface([](ShownWindow&, const Surface& surface) {
        const std::vector<Control> controls = Controls(surface.hClient);
        // The template's order, which the dialog manager follows.
        std::vector<const Control*> stops;
        for (const Control& c : controls)
            if (c.bTabStop)
                stops.push_back(&c);
        ASSERT_FALSE(stops.empty());
        for (size_t i = 1; i < stops.size(); ++i)
            EXPECT_TRUE(ReadsAfter(stops[i - 1]->rc, stops[i]->rc))
                << Describe(*stops[i]) << " comes after " << Describe(*stops[i - 1]) << " but stands before it";
        // Each label stands just before what it names, so that its mnemonic
        // reaches that: the next Tab stop, beside it or right below it.
        for (size_t i = 0; i < controls.size(); ++i) {
            if (!controls[i].bLabel)
                continue;
            const Control* target = NextTabStop(controls, i);
            ASSERT_TRUE(target) << Describe(controls[i]) << " names nothing";
            const RECT& label = controls[i].rc;
            const LONG nLine = label.bottom - label.top;
            EXPECT_TRUE(target->rc.top < label.bottom + 2 * nLine && target->rc.bottom > label.top)
                << Describe(controls[i]) << " is followed by " << Describe(*target) << ", which stands elsewhere";
        }

        // The keyboard: Tab from wherever the focus starts, round once.
        std::vector<HWND> expected;
        for (const Control* c : stops)
            if (c->bEnabled)
                expected.push_back(c->hWnd);
        HWND hStart = nullptr;
        ASSERT_TRUE(testbed::WaitUntil([&] { return (hStart = FocusOf(surface.dwThread)) != nullptr; }, kBoundMs));
        std::vector<HWND> visited;
        HWND hAt = hStart;
        for (int n = 0; n < 64; ++n) {
            PressKey(surface.dwThread, VK_TAB);
            HWND hNext = WaitForFocusChange(surface.dwThread, hAt);
            ASSERT_TRUE(hNext && hNext != hAt) << "Tab left the focus where it was";
            hAt = hNext;
            if (HWND hControl = ControlOf(controls, hAt))
                visited.push_back(hControl);
            if (hAt == hStart)
                break;
        }
        ASSERT_EQ(hAt, hStart) << "Tab did not come round";
        // Round once from the first Tab stop.
        auto first = std::find(visited.begin(), visited.end(), expected.front());
        ASSERT_NE(first, visited.end()) << "Tab never reached the first control";
        std::rotate(visited.begin(), first, visited.end());
        EXPECT_EQ(visited, expected);
    });
}

TEST_F(KeyboardTest, AltWithALabelsLetterReachesTheFieldItNames)
{
    ForEverySurface([](ShownWindow&, const Surface& surface) {
        const std::vector<Control> controls = Controls(surface.hClient);
        for (size_t i = 0; i < controls.size(); ++i) {
            const Control& c = controls[i];
            const LONG_PTR type = ::GetWindowLongPtrW(c.hWnd, GWL_STYLE) & BS_TYPEMASK;
            const bool bOption = !c.bLabel && c.bNamed &&
                                 (type == BS_AUTOCHECKBOX || type == BS_AUTORADIOBUTTON || type == BS_CHECKBOX ||
                                  type == BS_RADIOBUTTON);
            // Push buttons act at once; their letters are checked above.
            if (!c.bLabel && !bOption)
                continue;
            const Control* target = c.bLabel ? NextTabStop(controls, i) : &c;
            // Read now: an option ticked before may have disabled the field
            // (the same key for stop and start disables the stop key).
            if (!target || !::IsWindowEnabled(target->hWnd) || !::IsWindowEnabled(c.hWnd))
                continue;
            const size_t at = c.text.find(L'&');
            ASSERT_NE(at, std::wstring::npos) << Describe(c);
            // From the page's tab each time: a hot-key field would take
            // Alt with a letter as its key.
            if (surface.hTabs) {
                ASSERT_TRUE(FocusControl(surface.dwThread, surface.hTop, surface.hTabs));
            }
            PressAltWith(surface.dwThread, c.text[at + 1]);
            HWND hFocus = nullptr;
            EXPECT_TRUE(testbed::WaitUntil(
                [&] { return (hFocus = ControlOf(controls, FocusOf(surface.dwThread))) == target->hWnd; }, kBoundMs))
                << "Alt+" << Describe(c) << " did not reach " << Describe(*target) << " but "
                << (hFocus ? std::to_string(::GetDlgCtrlID(hFocus)) : FocusDescription(surface.dwThread));
        }
    });
}

// Esc from every field the focus can be in (a multi-line field takes keys of
// its own), and the close box.
TEST_F(KeyboardTest, EscapeAndTheCloseBoxCancel)
{
    for (const WindowCase& window : Windows()) {
        SCOPED_TRACE(window.name);
        // The first page's Tab stops, counted on a first showing.
        size_t nStops = 0;
        {
            std::unique_ptr<ShownWindow> shown = window.show();
            ASSERT_GT(shown->SurfaceCount(), 0);
            for (const Control& c : Controls(shown->ShowSurface(0).hClient))
                nStops += c.bTabStop && c.bEnabled;
        }
        ASSERT_GT(nStops, 0u);
        // Each stop in turn, then the close box.
        for (size_t k = 0; k <= nStops; ++k) {
            std::unique_ptr<ShownWindow> shown = window.show();
            ASSERT_GT(shown->SurfaceCount(), 0);
            Surface surface = shown->ShowSurface(0);
            if (k == nStops) {
                SCOPED_TRACE("close box");
                ::PostMessageW(surface.hTop, WM_SYSCOMMAND, SC_CLOSE, 0);
                ASSERT_TRUE(shown->Closed()) << "still open";
                EXPECT_EQ(shown->Result(), window.nCancelResult);
                continue;
            }
            std::vector<const Control*> stops;
            const std::vector<Control> controls = Controls(surface.hClient);
            for (const Control& c : controls)
                if (c.bTabStop && c.bEnabled)
                    stops.push_back(&c);
            ASSERT_EQ(stops.size(), nStops);
            SCOPED_TRACE("Esc in " + Describe(*stops[k]));
            ASSERT_TRUE(FocusControl(surface.dwThread, surface.hClient, stops[k]->hWnd));
            PressKey(surface.dwThread, VK_ESCAPE);
            ASSERT_TRUE(shown->Closed()) << "still open";
            EXPECT_EQ(shown->Result(), window.nCancelResult);
        }
    }
}

// The dialogs' buttons by the keyboard: Enter presses the default button,
// Alt with a letter the button that carries it.
TEST_F(KeyboardTest, EnterAndLettersPressTheDialogsButtons)
{
    struct Case {
        const char* window;
        const char* keys;
        std::function<void(DWORD)> press;
        INT_PTR nResult;
    };
    const Case cases[] = {
        {"select computer", "Enter", [](DWORD t) { PressKey(t, VK_RETURN); }, IDOK},
        {"dependency confirmation", "Enter", [](DWORD t) { PressKey(t, VK_RETURN); }, IDYES},
        {"dependency confirmation", "Alt+Y", [](DWORD t) { PressAltWith(t, L'y'); }, IDYES},
        {"dependency confirmation", "Alt+N", [](DWORD t) { PressAltWith(t, L'n'); }, IDNO},
    };
    const std::vector<WindowCase> windows = Windows();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.window) + ", " + c.keys);
        auto window = std::find_if(windows.begin(), windows.end(),
                                   [&](const WindowCase& w) { return std::string(w.name) == c.window; });
        ASSERT_NE(window, windows.end());
        std::unique_ptr<ShownWindow> shown = window->show();
        ASSERT_GT(shown->SurfaceCount(), 0);
        Surface surface = shown->ShowSurface(0);
        ASSERT_TRUE(testbed::WaitUntil([&] { return FocusOf(surface.dwThread) != nullptr; }, kBoundMs));
        c.press(surface.dwThread);
        ASSERT_TRUE(shown->Closed()) << "still open";
        EXPECT_EQ(shown->Result(), c.nResult);
    }
}

} // namespace
