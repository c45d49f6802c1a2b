// Under a Russian locale both pages show the Russian texts, in the ANSI code
// page of that locale; what has no text of its own keeps the template's.
#include "dependencies/DependencyBed.h"
#include "pages/PageBed.h"

#include "config/PluginConfig.h"
#include "support/WideText.h"
#include "ui/DependenciesPage.h"
#include "ui/SettingsPage.h"

namespace {

// The pages are read through ANSI calls, so expected texts must be the same code page 1251 bytes.
// Each character used here takes one byte, so up to 511 of them fit with the terminator.
std::string Cp1251(const wchar_t* psz)
{
    char buffer[512] = {};
    ::WideCharToMultiByte(1251, 0, psz, -1, buffer, sizeof(buffer), nullptr, nullptr);
    return buffer;
}

class RussianPagesTest : public DependencyTest {};

TEST_F(RussianPagesTest, BothPagesAreRussian)
{
    // The test has to run under a Russian locale; elsewhere it stops here, before any service is
    // created.
    ASSERT_EQ(::GetACP(), 1251u);
    // A has no dependencies and nothing depends on it, so both trees must show the single entry
    // that says so.
    ServiceGraph g(Graph{{"A", {}}});
    ASSERT_TRUE(g.valid());
    // The order of declaration is the order of lifetime: the pages point to the record and the
    // sheet uses the pages, so the sheet, declared last, is closed first.
    CServiceInfo record(testbed::W(g.Name("A")).c_str());
    record.m_strDisplayName = testbed::W(g.DisplayName("A"));
    g_Config.Options() = PluginOptions{};
    CDependenciesPage dependencies(&record);
    CSettingsPage settings(&record);
    pagebed::ShownSheet sheet({&dependencies, &settings});
    ASSERT_TRUE(sheet.Sheet());
    EXPECT_EQ(sheet.TabTitles(), std::vector<std::string>({Cp1251(L"Зависимости"), Cp1251(L"Настройки")}));

    // The sheet starts on page 0, the first in the list passed to it, which is the dependencies
    // page.
    HWND hDeps = sheet.CurrentPage();
    const std::string display = g.DisplayName("A");
    // The service's name stands first in this label and in the middle of the next one, so the
    // Russian texts need a place for it at different positions.
    EXPECT_EQ(testbed::ControlText(hDeps, CDependenciesPage::kIdDependsOnLabel), display + Cp1251(L" &зависит от:"));
    EXPECT_EQ(testbed::ControlText(hDeps, CDependenciesPage::kIdNeededByLabel), Cp1251(L"&От ") + display +
                                                                                    Cp1251(L" зависят:"));
    EXPECT_EQ(testbed::ControlText(hDeps, 1033),
              Cp1251(L"Некоторые службы зависят от других. Если служба остановлена или работает некорректно, "
                     L"это отражается на зависимых службах."));
    for (int nTree : {CDependenciesPage::kIdUpperTree, CDependenciesPage::kIdLowerTree}) {
        std::vector<pagebed::TreeEntry> entries = pagebed::ReadTree(::GetDlgItem(hDeps, nTree));
        EXPECT_EQ(pagebed::Texts(entries), std::vector<std::string>({Cp1251(L"Нет зависимостей")})) << nTree;
    }

    // Page 1 is the settings page, second in the list. A page's window is created when it is first
    // shown, so it must be brought up before its controls are read.
    HWND hSettings = sheetbed::ShowPage(sheet.Sheet(), 1);
    ASSERT_TRUE(hSettings);
    struct Label {
        int nId;
        const wchar_t* pszText;
    };
    // The ampersands belong to the comparison: they mark the access keys, which sit on other
    // letters than in the English texts.
    const Label labels[] = {
        {4016, L"&Добавлять к имени службы ее состояние как расширение"},
        {4021, L"&Отображать '#Remote computer' в списке служб"},
        {4022, L"&Использовать для остановки службы ту же клавишу, что и для запуска"},
        {4040, L"&Горячие клавиши"},
        {4041, L"&Запуск службы"},
        {4042, L"Ос&тановка службы"},
        {4043, L"П&ерезапуск службы"},
        {4044, L"Зарегистрировать &любое приложение как службу"},
        {4045, L"&Название службы"},
        {4046, L"П&уть к приложению"},
        {4047, L"&Аргументы приложения"},
        {4051, L"&Регистрировать"},
    };
    // The identifier is printed on failure because the texts themselves are in code page 1251 and
    // may be unreadable in the output.
    for (const Label& label : labels)
        EXPECT_EQ(testbed::ControlText(hSettings, label.nId), Cp1251(label.pszText)) << label.nId;
    // The links have no texts in the table.
    EXPECT_EQ(testbed::ControlTextW(hSettings, CSettingsPage::kIdWebLink), CSettingsPage::kWebText);
    // Without a Russian text the links must still show the address texts, neither emptied nor
    // replaced.
    EXPECT_EQ(testbed::ControlTextW(hSettings, CSettingsPage::kIdMailLink), CSettingsPage::kMailText);
}

} // namespace
