// Which services a hot key acts on: the names the host copies, turned back
// into the services the panel lists under them.
#include "hostbed/HostBed.h"
#include "support/TestService.h"

#include <gtest/gtest.h>

#include <memory>

using hostbed::HostBed;
using hostbed::HostSettings;
using testbed::TestService;

namespace {

std::string Unique(const std::string& text) { return text + std::to_string(::GetCurrentProcessId()); }

// Marks the entries, types the start key and waits until the host has
// handled it; gives the texts of the error boxes shown.
std::vector<std::string> StartMarked(HostBed& bed, const std::vector<std::string>& prefixes)
{
    bed.Mark(prefixes);
    bed.FocusPanel(bed.Frame().Right());
    hostbed::BoxAnswerer boxes(bed.ThreadId());
    bed.ClearSeen();
    bed.Type(VK_F5);
    EXPECT_TRUE(bed.Settle());
    // The key's own reread, and at most one of the live panel's when a
    // state settled after it.
    EXPECT_GE(bed.Rereads(), 1);
    EXPECT_LE(bed.Rereads(), 2);
    return boxes.Texts();
}

} // namespace

TEST(Selection, AComputerFolderInTheSelectionIsSkipped)
{
    TestService a("", "sela"), b("", "selb");
    ASSERT_TRUE(a.valid() && b.valid());
    HostSettings settings;
    settings.computers = {"FARPC"};
    HostBed bed(settings);
    ASSERT_TRUE(bed.Ready());
    EXPECT_TRUE(StartMarked(bed, {"FARPC", a.DisplayName(), b.DisplayName()}).empty());
    EXPECT_EQ(a.State(), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(b.State(), static_cast<DWORD>(SERVICE_RUNNING));
}

TEST(Selection, NamesWithDotsWithAndWithoutStateExtensions)
{
    for (bool addExtension : {false, true}) {
        SCOPED_TRACE(addExtension ? "state as the extension" : "state marks");
        const std::string base = Unique("Dot.ted");
        TestService dotted("", "seldot", SERVICE_DEMAND_START, (base + ".Name.v2").c_str());
        // The name up to its first dot: a cut there would act on this one.
        TestService decoy("", "seldecoy", SERVICE_DEMAND_START, base.c_str());
        ASSERT_TRUE(dotted.valid() && decoy.valid());
        HostSettings settings;
        settings.addExtension = addExtension;
        HostBed bed(settings);
        ASSERT_TRUE(bed.Ready());
        EXPECT_TRUE(StartMarked(bed, {dotted.DisplayName() + (addExtension ? "." : " ")}).empty());
        EXPECT_EQ(dotted.State(), static_cast<DWORD>(SERVICE_RUNNING));
        EXPECT_EQ(decoy.State(), static_cast<DWORD>(SERVICE_STOPPED));
    }
}

TEST(Selection, ASelectionLongerThan1023CharactersIsActedOnWhole)
{
    // 256 characters: with the state as the extension the listing cuts the
    // entries' names to fit the host's field.
    for (bool addExtension : {false, true}) {
        SCOPED_TRACE(addExtension ? "cut names" : "whole names");
        std::vector<std::unique_ptr<TestService>> services;
        std::vector<std::string> names;
        for (char c = 'a'; c <= 'e'; ++c) {
            std::string name = Unique(std::string("Long") + c + "-");
            name.resize(256, c);
            services.push_back(std::make_unique<TestService>("", "sellong", SERVICE_DEMAND_START, name.c_str()));
            ASSERT_TRUE(services.back()->valid()) << name;
            names.push_back(name);
        }
        // One character shorter than the first: a cut name must not act on it.
        TestService shorter("", "selshort", SERVICE_DEMAND_START, names[0].substr(0, 255).c_str());
        ASSERT_TRUE(shorter.valid());
        HostSettings settings;
        settings.addExtension = addExtension;
        HostBed bed(settings);
        ASSERT_TRUE(bed.Ready());
        size_t nCopied = 0;
        bed.Mark(names);
        bed.OnUi([&] { nCopied = bed.Frame().Right().SelectedNames().size(); });
        EXPECT_GT(nCopied, 1023u);
        EXPECT_TRUE(StartMarked(bed, names).empty());
        for (auto& service : services)
            EXPECT_EQ(service->State(), static_cast<DWORD>(SERVICE_RUNNING)) << service->DisplayName();
        EXPECT_EQ(shorter.State(), static_cast<DWORD>(SERVICE_STOPPED));
    }
}
