// The Russian texts on a thread whose language is Russian under a Western
// code page (1252): every text and box shows them exactly, as 8-bit texts
// in that code page never could.
#include "res/StringIds.h"
#include "strings/BoxWatch.h"
#include "strings/StringTable.h"
#include "ui/Strings.h"

#include <gtest/gtest.h>

namespace {

using namespace stringtest;

// The thread's language for the span of a test.
class RussianThread {
public:
    RussianThread() : m_lcid(::GetThreadLocale()), m_langUi(LANGIDFROMLCID(m_lcid))
    {
        ::SetThreadLocale(MAKELCID(MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT), SORT_DEFAULT));
        ::SetThreadUILanguage(MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT));
    }
    ~RussianThread()
    {
        ::SetThreadUILanguage(m_langUi);
        ::SetThreadLocale(m_lcid);
    }
    RussianThread(const RussianThread&) = delete;
    RussianThread& operator=(const RussianThread&) = delete;

private:
    LCID m_lcid;
    LANGID m_langUi;
};

TEST(StringsUnderAWesternCodePage, RussianTextsAndBoxesAreExact)
{
    ASSERT_EQ(::GetACP(), 1252u);
    RussianThread russian;
    for (const auto& entry : kStringTable) {
        std::wstring strText;
        EXPECT_TRUE(LoadResString(entry.uId, strText)) << entry.uId;
        EXPECT_EQ(strText, entry.pszRussian) << entry.uId;
    }
    EXPECT_EQ(FormatResString(IDS_STARTING, L"\u0421\u043B\u0443\u0436\u0431\u0430"),
              L"\u0417\u0430\u043F\u0443\u0441\u043A\u0430\u0435\u043C \u0421\u043B\u0443\u0436\u0431\u0430");

    SeenBox question = WatchBox([] { AskYesNo(IDS_ASK_REMOVE_COMPUTER); }, IDNO);
    ASSERT_TRUE(question.bFound);
    EXPECT_EQ(question.wstrCaption, L"Corvel 2.4");
    EXPECT_EQ(question.wstrText, L"Удаленная машина недоступна.\nХотите удалить ее из списка?");
}

} // namespace
