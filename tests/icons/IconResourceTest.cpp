// The icon groups the module carries: the sizes the plugin and the shell rely
// on, and the order that makes icon index 1 the service icon.
#include "res/resource.h"
#include "support/Paths.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

#pragma pack(push, 2)
struct GroupIconHeader {
    WORD wReserved;
    WORD wType;
    WORD wCount;
};
// Packed to two bytes this is 14 bytes long, as stored in the resource. Default alignment would
// pad it to 16, and stepping through the array would drift from the second entry on.
struct GroupIconEntry {
    BYTE bWidth;
    BYTE bHeight;
    BYTE bColorCount;
    BYTE bReserved;
    WORD wPlanes;
    WORD wBitCount;
    DWORD dwBytesInRes;
    WORD nId;
};
#pragma pack(pop)

class IconResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loaded as data, the module does not run any of its own code, and the handle serves for
        // resource lookups only.
        m_hModule = ::LoadLibraryExA(testbed::ModulePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(m_hModule, nullptr);
    }
    void TearDown() override { ::FreeLibrary(m_hModule); }

    // (size, bits per pixel) of every image of a group.
    std::set<std::pair<int, int>> Images(WORD id) const
    {
        std::set<std::pair<int, int>> images;
        HRSRC res = ::FindResourceA(m_hModule, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(14)); // RT_GROUP_ICON
        HGLOBAL data = res ? ::LoadResource(m_hModule, res) : nullptr;
        const auto* header = data ? static_cast<const GroupIconHeader*>(::LockResource(data)) : nullptr;
        // The resource must be long enough for the count it claims: four images need 6 + 4 * 14 =
        // 62 bytes. A missing or short group gives an empty set, which equals none of the expected
        // ones.
        if (!header || ::SizeofResource(m_hModule, res) < sizeof(*header) + header->wCount * sizeof(GroupIconEntry))
            return images;
        const auto* entry = reinterpret_cast<const GroupIconEntry*>(header + 1);
        for (WORD i = 0; i < header->wCount; ++i, ++entry) {
            EXPECT_EQ(entry->bWidth, entry->bHeight) << "group " << id;
            images.insert({entry->bWidth, entry->wBitCount});
        }
        return images;
    }

    HMODULE m_hModule = nullptr;
};

BOOL CALLBACK CollectId(HMODULE, LPCSTR, LPSTR name, LONG_PTR param)
{
    // Resources named by a string have no id and are skipped; returning TRUE keeps the enumeration
    // going.
    if (IS_INTRESOURCE(name))
        reinterpret_cast<std::vector<WORD>*>(param)->push_back(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
    return TRUE;
}

TEST_F(IconResources, EveryGroupHoldsItsSizesInTrueColourAndIn256Colours)
{
    const struct {
        WORD id;
        std::vector<int> sizes;
    } groups[] = {
        {IDI_DIALOG, {16, 32}},       {IDI_SERVICE, {32}},       {IDI_SERVICE_SMALL, {16}},
        {IDI_REMOTE_BIG, {32}},       {IDI_REMOTE_SMALL, {16}},
        // The lists' icons at the small icon sizes of 96 to 192 DPI.
        {IDI_NODEPS, {16, 20, 24, 32}},        {IDI_SERVICE_BASE, {16, 20, 24, 32}},
        {IDI_BADGE_RUNNING, {8, 10, 12, 16}},  {IDI_BADGE_PAUSED, {8, 10, 12, 16}},
        {IDI_BADGE_STOPPED, {8, 10, 12, 16}},  {IDI_COMPUTER, {16, 32}},
    };
    for (const auto& group : groups) {
        // Sizes {16, 32} become (16, 8), (16, 32), (32, 8) and (32, 32). The sets must be equal,
        // so an extra image fails as well as a missing one.
        std::set<std::pair<int, int>> expected;
        for (int size : group.sizes)
            expected.insert({{size, 8}, {size, 32}});
        EXPECT_EQ(Images(group.id), expected) << "group " << group.id;
    }
}

TEST_F(IconResources, GroupsAreOrderedByIdSoThatIndexOneIsTheServiceIcon)
{
    std::vector<WORD> ids;
    ::EnumResourceNamesA(m_hModule, MAKEINTRESOURCEA(14), CollectId, reinterpret_cast<LONG_PTR>(&ids));
    // Icon indexes count from zero in this order, so IDI_DIALOG is 0 and IDI_SERVICE is 1. A group
    // added ahead of IDI_SERVICE would shift it, and a group added anywhere has to be entered
    // here.
    const std::vector<WORD> expected = {IDI_DIALOG,       IDI_SERVICE,       IDI_SERVICE_SMALL, IDI_REMOTE_BIG,
                                        IDI_REMOTE_SMALL, IDI_NODEPS,        IDI_SERVICE_BASE,  IDI_BADGE_RUNNING,
                                        IDI_BADGE_PAUSED, IDI_BADGE_STOPPED, IDI_COMPUTER};
    EXPECT_EQ(ids, expected);
}

} // namespace
