// Computer names outside the ANSI code page survive the settings file: the
// file holds them as UTF-8, a load gives back the same UTF-16 units.
#include "SettingsFixture.h"

namespace {

struct NameCase {
    const char* name;
    std::wstring computer;
    std::string utf8;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ComputerNameTextTest : public ModuleSettingsTest, public ::testing::WithParamInterface<NameCase> {};

// As the module does it: load at start, a change, the save at unload, and
// the next session's load.
TEST_P(ComputerNameTextTest, AddedNameIsWrittenAsUtf8AndReadBack)
{
    const NameCase& c = GetParam();
    {
        CPluginConfig session;
        session.Load();
        session.AddComputer(c.computer.c_str());
        EXPECT_EQ(Saved(), DefaultsFile("<machines><item>" + c.utf8 + "</item></machines>"));
        session.Save();
    }
    EXPECT_EQ(Saved(), DefaultsFile("<machines><item>" + c.utf8 + "</item></machines>"));
    CPluginConfig next;
    next.Load();
    EXPECT_EQ(next.m_Computers, Computers{c.computer});
    EXPECT_TRUE(next.HasComputer(c.computer.c_str()));
}

// A file that already holds such a name keeps it through a plain load and
// unload, byte for byte.
TEST_P(ComputerNameTextTest, LoadAndUnloadKeepTheNameByteForByte)
{
    const NameCase& c = GetParam();
    const std::string file = DefaultsFile("<machines><item>SRV1</item><item>" + c.utf8 + "</item></machines>");
    Write(file);
    {
        CPluginConfig session;
        session.Load();
        EXPECT_EQ(session.m_Computers, (Computers{L"SRV1", c.computer}));
        session.Save();
    }
    EXPECT_EQ(Saved(), file);
    CPluginConfig next;
    next.Load();
    EXPECT_EQ(next.m_Computers, (Computers{L"SRV1", c.computer}));
}

INSTANTIATE_TEST_SUITE_P(
    Names, ComputerNameTextTest,
    ::testing::Values(NameCase{"Cyrillic", L"\x0421\x0435\x0440\x0432\x0435\x0440-1",
                               "\xD0\xA1\xD0\xB5\xD1\x80\xD0\xB2\xD0\xB5\xD1\x80-1"},
                      NameCase{"Cjk", L"\x670D\x52A1\x5668", "\xE6\x9C\x8D\xE5\x8A\xA1\xE5\x99\xA8"},
                      // One character outside the BMP: four bytes, not two three-byte halves.
                      NameCase{"SurrogatePair", L"emoji\xD83D\xDE00", "emoji\xF0\x9F\x98\x80"},
                      NameCase{"Markup", L"a<b&c", "a&lt;b&amp;c"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

} // namespace
