#include "SettingsFixture.h"

#include <vector>

namespace {

using Names = std::vector<std::string>;

// The hot keys are plain key codes without modifiers: 116 is 0x74, the key F5, 117 is F6 and 119
// is F8.
void ExpectDefaults(const CPluginConfig& config)
{
    EXPECT_TRUE(config.m_Computers.empty());
    EXPECT_EQ(config.m_nCurrent, -1);
    EXPECT_EQ(config.m_bAddExtension, 0);
    EXPECT_EQ(config.m_bDisplayRemoteComp, 1);
    EXPECT_EQ(config.m_bSameKey, 0);
    EXPECT_EQ(config.m_hkStart, 116);
    EXPECT_EQ(config.m_hkStop, 117);
    EXPECT_EQ(config.m_hkRestart, 119);
}

// Four bytes for each UTF-16 unit are more than UTF-8 can need, so a single call is enough. The
// length is passed explicitly, which keeps a terminator out of the count; an empty text makes the
// call return 0 and gives an empty result.
std::string Utf8Of(const std::wstring& wide)
{
    std::string utf8(wide.size() * 4, '\0');
    int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                                  static_cast<int>(utf8.size()), nullptr, nullptr);
    utf8.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return utf8;
}

} // namespace

TEST_F(SettingsFileTest, MissingFileKeepsTheDefaultsAndSaveWritesEverySection)
{
    CPluginConfig config;
    // A missing file makes the load return false, but the object stays usable and the save below
    // creates the file.
    EXPECT_FALSE(config.LoadFrom(Path()));
    ExpectDefaults(config);

    ASSERT_TRUE(config.SaveTo(Path()));
    EXPECT_EQ(Saved(), DefaultsFile());
    // The folder holds the settings file alone: no temporary file remains, and there was no old
    // content to set aside.
    EXPECT_EQ(m_folder.Names(), Names{"corvel.cfg"});
}

TEST_F(SettingsFileTest, SaveAndLoadKeepComputersOptionsAndHotKeys)
{
    const std::wstring accented = L"PC\x00e9";
    CPluginConfig config;
    // AddComputer keeps repeated names and names that differ only in case as entries of their own,
    // in the order they were added.
    for (const wchar_t* name : {L"SRV1", L"SRV1", L"srv1", accented.c_str()})
        config.AddComputer(name);
    config.m_bAddExtension = 1;
    config.m_bDisplayRemoteComp = 0;
    config.m_bSameKey = 1;
    config.m_hkStart = 0x0274;   // Ctrl+F5
    config.m_hkStop = 0x0575;    // Shift+Alt+F6
    config.m_hkRestart = 0x8077; // a high bit set: written as a signed 16-bit value
    config.m_nCurrent = 2;
    ASSERT_TRUE(config.SaveTo(Path()));

    // The codes are written in decimal: 0x0274 is 2 * 256 + 116 = 628 and 0x0575 is 5 * 256 + 117
    // = 1397. 0x8077 is 32887, which as a signed 16-bit value is 32887 - 65536 = -32649.
    EXPECT_EQ(Saved(), "<?xml version=\"1.0\"?><corvel><machines><item>SRV1</item><item>SRV1</item><item>srv1</item>"
                       "<item>" + Utf8Of(accented) + "</item></machines>"
                       "<settings m_bAddExtension=\"1\" m_bDisplayRemoteComp=\"0\" m_bSameKey=\"1\"/>"
                       "<hotkeys m_hkStart=\"628\" m_hkStop=\"1397\" m_hkRestart=\"-32649\"/></corvel>");

    CPluginConfig loaded;
    ASSERT_TRUE(loaded.LoadFrom(Path()));
    EXPECT_EQ(loaded.m_Computers, (Computers{L"SRV1", L"SRV1", L"srv1", accented}));
    // The current entry is not part of the file, so the 2 set before the save does not come back.
    EXPECT_EQ(loaded.m_nCurrent, -1);
    EXPECT_EQ(loaded.m_bAddExtension, 1);
    EXPECT_EQ(loaded.m_bDisplayRemoteComp, 0);
    EXPECT_EQ(loaded.m_bSameKey, 1);
    EXPECT_EQ(loaded.m_hkStart, 0x0274);
    EXPECT_EQ(loaded.m_hkStop, 0x0575);
    // Reading -32649 back must give the same 16 bits, not a negative or clipped code.
    EXPECT_EQ(loaded.m_hkRestart, 0x8077);
}

struct AttributeCase {
    const char* element;
    LONG expectedSameKey;
    HotKeyCode expectedStart;
    LONG expectedDisplayRemote;
};

class SettingsAttributeTest : public SettingsFileTest, public ::testing::WithParamInterface<AttributeCase> {};

TEST_P(SettingsAttributeTest, ReadsTheLeadingDecimalNumber)
{
    const AttributeCase& c = GetParam();
    // The element stands alone in the root, so fields it does not mention must still have their
    // defaults.
    CPluginConfig config = Loaded(std::string("<corvel>") + c.element + "</corvel>");
    EXPECT_EQ(config.m_bSameKey, c.expectedSameKey);
    EXPECT_EQ(config.m_hkStart, c.expectedStart);
    EXPECT_EQ(config.m_bDisplayRemoteComp, c.expectedDisplayRemote);
    EXPECT_EQ(config.m_bAddExtension, 0);
    EXPECT_EQ(config.m_hkStop, 117);
}

// Leading blanks and a sign are accepted and reading stops at the first other character: "+12abc"
// gives 12 and "0x1" gives 0. A missing attribute keeps the default, but one that is present
// without a number counts as 0, which is why an empty m_bDisplayRemoteComp turns from 1 to 0.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsAttributeTest,
    ::testing::Values(AttributeCase{"<settings m_bSameKey=\" 1\"/>", 1, 116, 1},
                      AttributeCase{"<settings m_bSameKey=\"yes\"/>", 0, 116, 1},
                      AttributeCase{"<settings/>", 0, 116, 1},
                      AttributeCase{"<settings m_bSameKey=\"-1\" m_bDisplayRemoteComp=\"\"/>", -1, 116, 0},
                      AttributeCase{"<settings m_bSameKey=\"+12abc\" m_bDisplayRemoteComp=\"0x1\"/>", 12, 116, 0},
                      AttributeCase{"<settings m_bSameKey=\"\t\n7\"/>", 7, 116, 1},
                      // 65536 + 628: the low 16 bits stay.
                      AttributeCase{"<hotkeys m_hkStart=\"66164\"/>", 0, 628, 1},
                      // 2^32 + 116: longer than 32 bits still keeps the low bits.
                      AttributeCase{"<hotkeys m_hkStart=\"4294967412\"/>", 0, 116, 1},
                      AttributeCase{"<hotkeys m_hkStart=\"-32649\"/>", 0, 0x8077, 1},
                      AttributeCase{"<hotkeys m_hkStart=\"F5\"/>", 0, 0, 1}));

TEST_F(SettingsFileTest, OnlyElementsInTheListNameComputers)
{
    CPluginConfig config = Loaded("<corvel><machines><!-- <item>OLD</item> --><item> SRV1 </item><item/>"
                                  "<item>   </item><item>SRV1</item><server>SRV2</server></machines></corvel>");
    // Comments and blank entries name nothing, blanks around a name are cut off and duplicates
    // stay. The element's own name does not matter, so server counts like item.
    EXPECT_EQ(config.m_Computers, (Computers{L"SRV1", L"SRV1", L"SRV2"}));
}

TEST_F(SettingsFileTest, SaveKeepsEverythingOutsideTheListAndChangesOnlyWhatChangedInIt)
{
    CPluginConfig config = Loaded("<?xml version=\"1.0\"?>\n<!-- before -->\n"
                                  "<corvel note=\"mine\">\n  <!-- inside -->\n  <extra a=\"1\"><deep>text</deep></extra>\n"
                                  "  <machines><!-- gone --><item>OLD</item><junk/></machines>\n"
                                  "  <settings m_bSameKey=\"1\" other=\"z\"/>\n  <hotkeys m_hkStop=\"118\"/>\n</corvel>\n"
                                  "<!-- after -->\n");
    config.RemoveComputer(L"OLD");
    config.AddComputer(L"NEW");
    ASSERT_TRUE(config.SaveTo(Path()));

    EXPECT_EQ(Saved(), "<?xml version=\"1.0\"?><!-- before --><corvel note=\"mine\"><!-- inside -->"
                       "<extra a=\"1\"><deep>text</deep></extra><machines><!-- gone --><junk/><item>NEW</item></machines>"
                       "<settings other=\"z\" m_bAddExtension=\"0\" m_bDisplayRemoteComp=\"1\" m_bSameKey=\"1\"/>"
                       "<hotkeys m_hkStart=\"116\" m_hkStop=\"118\" m_hkRestart=\"119\"/></corvel><!-- after -->");
}

// What the list holds beyond plain names stays as the user wrote it around
// the computers that stay: comments, attributes, nesting and blanks.
TEST_F(SettingsFileTest, TheListKeepsWhatItDoesNotUnderstandAroundTheComputersThatStay)
{
    const std::string kept = "<!-- office --><item note=\"rack 4\">x. </item><group><item>SRV2</item></group>"
                             "<item> SRV3\t</item><item/><?mine data?>";
    CPluginConfig config = Loaded(DefaultsFile("<machines kind=\"lab\">" + kept + "<item>OLD</item></machines>"));
    ASSERT_EQ(config.m_Computers, (Computers{L"x.", L"SRV2", L"SRV3", L"OLD"}));
    config.RemoveComputer(L"OLD");
    config.AddComputer(L"NEW");
    ASSERT_TRUE(config.SaveTo(Path()));
    EXPECT_EQ(Saved(), DefaultsFile("<machines kind=\"lab\">" + kept + "<item>NEW</item></machines>"));
    CPluginConfig again = Loaded(testbed::ReadFileBytes(m_strFile));
    EXPECT_EQ(again.m_Computers, (Computers{L"x.", L"SRV2", L"SRV3", L"NEW"}));

    // A computer removed from the middle takes its own element only.
    again.RemoveComputer(L"SRV2");
    ASSERT_TRUE(again.SaveTo(Path()));
    EXPECT_EQ(Saved(), DefaultsFile("<machines kind=\"lab\"><!-- office --><item note=\"rack 4\">x. </item>"
                                    "<item> SRV3\t</item><item/><?mine data?><item>NEW</item></machines>"));
}

TEST_F(SettingsFileTest, MissingSectionsAreAppendedToTheRoot)
{
    CPluginConfig config = Loaded("<corvel><settings m_bSameKey=\"1\"/></corvel>");
    config.AddComputer(L"SRV1");
    ASSERT_TRUE(config.SaveTo(Path()));
    // The section that was there keeps its place and the missing ones follow it, so the order
    // differs from that of a newly created file.
    EXPECT_EQ(Saved(), "<?xml version=\"1.0\"?><corvel><settings m_bAddExtension=\"0\" m_bDisplayRemoteComp=\"1\" "
                       "m_bSameKey=\"1\"/><machines><item>SRV1</item></machines>"
                       "<hotkeys m_hkStart=\"116\" m_hkStop=\"117\" m_hkRestart=\"119\"/></corvel>");
}

TEST_F(SettingsFileTest, ADeclaredEncodingIsReplacedSoTheFileStaysReadable)
{
    // Written by hand in a single-byte code page that names \xe9 the same
    // letter as the ANSI code page here.
    std::wstring wide = corvel::AnsiToWide("\xe9");
    ASSERT_EQ(wide, L"\x00e9") << "this test needs an ANSI code page with e-acute at 0xE9";
    CPluginConfig config =
        Loaded("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><corvel><machines><item>PC\xe9</item></machines></corvel>");
    ASSERT_EQ(config.m_Computers, Computers{L"PC\xe9"});
    ASSERT_TRUE(config.SaveTo(Path()));
    // The letter is now the two UTF-8 bytes C3 A9. Had the old declaration stayed, the next load
    // would take them for two separate letters.
    EXPECT_EQ(Saved(), DefaultsFile("<machines><item>PC\xc3\xa9</item></machines>"));

    CPluginConfig reloaded;
    ASSERT_TRUE(reloaded.LoadFrom(Path()));
    EXPECT_EQ(reloaded.m_Computers, Computers{L"PC\xe9"});
}

struct UnreadableCase {
    const char* name;
    std::string bytes;
    // A file the engine refused or one with another root is kept beside the
    // new one; an empty file holds nothing of the user's.
    bool keptAsBad;
};

// Well-formed, but deeper than the engine reads.
std::string Nested(int levels)
{
    std::string open, close;
    // The root is the first level, so the loop adds one element fewer than asked: Nested(258) puts
    // 257 elements inside corvel.
    for (int i = 1; i < levels; ++i) {
        open += "<n>";
        close = "</n>" + close;
    }
    return "<corvel><machines><item>A</item></machines>" + open + close + "</corvel>";
}

class UnreadableSettingsTest : public SettingsFileTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableSettingsTest, KeepTheDefaultsAndAreReplacedByTheSettingsInMemory)
{
    // An older copy is already there and read-only, so setting the refused file aside has to get
    // past both.
    const std::string bad = m_strFile + ".bad";
    ASSERT_TRUE(testbed::WriteFileBytes(bad, "an older copy"));
    ::SetFileAttributesA(bad.c_str(), FILE_ATTRIBUTE_READONLY);
    CPluginConfig config = Loaded(GetParam().bytes);
    ExpectDefaults(config);
    config.AddComputer(L"SRV1");
    ASSERT_TRUE(config.SaveTo(Path()));
    EXPECT_EQ(Saved(), DefaultsFile("<machines><item>SRV1</item></machines>"));
    // The refused file must be kept byte for byte. An empty one may not push out the older copy,
    // which could be all the user has left.
    EXPECT_EQ(testbed::ReadFileBytes(bad), GetParam().keptAsBad ? GetParam().bytes : "an older copy");
    EXPECT_EQ(m_folder.Names(), (Names{"corvel.cfg", "corvel.cfg.bad"}));
}

// Found by the test framework through the argument's type. Without it a failing case would be
// printed as the raw bytes of the structure.
void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

// Except for the empty and garbage files, the texts name a computer A, so an empty list after the
// load proves that nothing was taken from a refused document. The root must be corvel in exactly
// this case and in no namespace, whether that is given by a prefix or as the default.
INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableSettingsTest,
    ::testing::Values(UnreadableCase{"Empty", "", false},
                      UnreadableCase{"Unclosed", "<corvel><machines><item>A</item></corvel>", true},
                      UnreadableCase{"Garbage", "\x01\x02garbage", true},
                      UnreadableCase{"TwoRoots", "<corvel><machines><item>A</item></machines></corvel><second/>", true},
                      UnreadableCase{"NestedTooDeep", Nested(258), true},
                      UnreadableCase{"ForeignRoot", "<other><machines><item>A</item></machines></other>", true},
                      UnreadableCase{"RootInOtherCase", "<Corvel><machines><item>A</item></machines></Corvel>", true},
                      UnreadableCase{"PrefixedRoot",
                                     "<x:corvel xmlns:x=\"urn:a\"><machines><item>A</item></machines></x:corvel>", true},
                      UnreadableCase{"RootInANamespace",
                                     "<corvel xmlns=\"urn:a\"><machines><item>A</item></machines></corvel>", true}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });
