// The listing reads the services on a few threads: whatever threads it gets,
// and whatever fails, the host sees the entries one thread alone would give,
// and no thread or handle outlives the listing.
#include "ListingSpy.h"
#include "PanelHarness.h"

#include "support/TestService.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>

using namespace panel;

namespace {

// Enough services for every thread the listing may start.
constexpr int kServices = 200;

class ParallelListing : public ::testing::Test {
protected:
    // Stops at the first service that cannot be registered and leaves the list short. SetUp then
    // finds fewer than kServices and fails the test before its body indexes the list.
    static void SetUpTestSuite()
    {
        for (int i = 0; i < kServices; ++i) {
            auto s = std::make_unique<testbed::TestService>("", "many");
            if (!s->valid())
                return;
            Services().push_back(std::move(s));
        }
    }
    static void TearDownTestSuite() { Services().clear(); }
    void SetUp() override { ASSERT_EQ(Services().size(), size_t(kServices)) << "the services were not registered"; }

    static std::vector<std::unique_ptr<testbed::TestService>>& Services()
    {
        // Built on first use and shared by the whole suite. TearDownTestSuite empties it, so the
        // services go then and not when the process destroys its statics.
        static std::vector<std::unique_ptr<testbed::TestService>> services;
        return services;
    }
    // Holds only while the services are left stopped, since the state is fixed in the expected
    // name.
    static std::string EntryOf(int i) { return EntryName(Services()[i]->DisplayName(), SERVICE_STOPPED, false); }
};

// What differs between two entries, field by field; empty when they are equal.
std::string Differences(const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b)
{
    std::ostringstream out;
    auto field = [&](const char* name, auto x, auto y) {
        if (x != y)
            out << name << " " << x << " != " << y << "; ";
    };
    field("attributes", a.dwFileAttributes, b.dwFileAttributes);
    field("creation low", a.ftCreationTime.dwLowDateTime, b.ftCreationTime.dwLowDateTime);
    field("creation high", a.ftCreationTime.dwHighDateTime, b.ftCreationTime.dwHighDateTime);
    field("access low", a.ftLastAccessTime.dwLowDateTime, b.ftLastAccessTime.dwLowDateTime);
    field("access high", a.ftLastAccessTime.dwHighDateTime, b.ftLastAccessTime.dwHighDateTime);
    field("write low", a.ftLastWriteTime.dwLowDateTime, b.ftLastWriteTime.dwLowDateTime);
    field("write high", a.ftLastWriteTime.dwHighDateTime, b.ftLastWriteTime.dwHighDateTime);
    field("size high", a.nFileSizeHigh, b.nFileSizeHigh);
    field("size low", a.nFileSizeLow, b.nFileSizeLow);
    // Compared as strings: the arrays themselves would decay to pointers, which differ for any two
    // entries.
    field("name", std::string(a.cFileName), std::string(b.cFileName));
    // Catches what the list above leaves out, such as the reserved fields, the alternate name or
    // stale bytes after the name's NUL. It speaks only when the named fields agree, so it never
    // hides a more exact message.
    if (out.str().empty() && std::memcmp(&a, &b, sizeof(a)) != 0)
        out << "bytes outside the named fields; ";
    return out.str();
}

void ExpectSameEntries(const Listing& listing, const Listing& reference)
{
    // A failed ASSERT leaves only this helper; the calling test goes on to its own checks. The
    // names come first, so that a missing or extra entry ends the comparison before entries are
    // paired by index.
    ASSERT_TRUE(listing.Listed()) << listing.error;
    ASSERT_EQ(listing.Names(), reference.Names());
    for (size_t i = 0; i < listing.entries.size(); ++i)
        EXPECT_EQ(Differences(listing.entries[i], reference.entries[i]), "") << reference.entries[i].cFileName;
}

// True for the values an entry carries when its service could not be queried: size 0, creation and
// write times with 0xFFFFFFFF in the low half, access time with 0 there.
bool Cleared(const WIN32_FIND_DATAA& fd)
{
    return fd.nFileSizeLow == 0 && fd.nFileSizeHigh == 0 && fd.ftCreationTime.dwLowDateTime == 0xFFFFFFFF &&
           fd.ftLastWriteTime.dwLowDateTime == 0xFFFFFFFF && fd.ftLastAccessTime.dwLowDateTime == 0;
}

// True means refused, whatever the thread's number, so the calling thread has to read everything.
const auto kNoThread = [](int) { return true; };

} // namespace

TEST_F(ParallelListing, EntriesEqualThoseOfTheHostsThreadAloneWhateverThreadsAndQueriesFail)
{
    std::set<std::string> refused;
    // Every seventh service, 0, 7, 14 up to 196, makes 29 refused ones spread among 171 that
    // answer.
    for (int i = 0; i < kServices; i += 7)
        refused.insert(Services()[i]->Name());

    const struct {
        const char* label;
        // Gets the number of the thread about to be created, counted from 0: n % 2 == 1 refuses 1,
        // 3 and 5 and lets 0, 2 and 4 through.
        std::function<bool(int)> refuseThread; // null: every thread is created
        bool failingQueries;
    } kCases[] = {
        {"every thread created", nullptr, false},
        {"the first thread refused", [](int n) { return n == 0; }, false},
        {"only the first thread created", [](int n) { return n > 0; }, false},
        {"every other thread refused", [](int n) { return n % 2 == 1; }, false},
        {"no thread at all", kNoThread, false},
        {"failing queries, every thread created", nullptr, true},
        {"failing queries, only the first thread created", [](int n) { return n > 0; }, true},
    };
    PluginCopy plugin;
    ASSERT_TRUE(plugin.Loaded());
    // Indexed by whether queries fail: 0 holds the listing with every query answered, 1 the one
    // with refused services.
    Listing reference[2];
    for (bool failing : {false, true}) {
        ListingSpy spy(plugin.Module(), {.refuseThread = kNoThread, .refusedServices = failing ? refused : std::set<std::string>{}});
        ASSERT_TRUE(spy.Active());
        reference[failing] = plugin.List("\\");
        ASSERT_TRUE(reference[failing].Listed());
        // Proves that the reference really comes from one thread; otherwise the cases below would
        // compare one parallel listing with another.
        EXPECT_EQ(spy.ThreadsCreated(), 0);
    }
    // The references are checked on their own first, because two listings wrong in the same way
    // would still compare equal.
    for (int i = 0; i < kServices; ++i) {
        const WIN32_FIND_DATAA* plain = reference[0].Find(EntryOf(i));
        const WIN32_FIND_DATAA* failing = reference[1].Find(EntryOf(i));
        ASSERT_TRUE(plain && failing) << EntryOf(i);
        // testsvc.exe stands behind every entry whose query succeeded.
        EXPECT_NE(plain->nFileSizeLow, 0u) << EntryOf(i);
        // Must hold both ways: service 7 is refused and must be cleared, service 8 is not and must
        // keep its values.
        EXPECT_EQ(Cleared(*failing), refused.count(Services()[i]->Name()) == 1) << EntryOf(i);
    }

    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        const int threadsBefore = ThreadsOfThisProcess();
        ListingSpy spy(plugin.Module(),
                       {.refuseThread = c.refuseThread, .refusedServices = c.failingQueries ? refused : std::set<std::string>{}});
        ASSERT_TRUE(spy.Active());
        Listing listing = plugin.List("\\");
        ExpectSameEntries(listing, reference[c.failingQueries]);
        // Asked only where no thread is refused; the other cases may rightly end with one thread
        // or none.
        if (!c.refuseThread) {
            EXPECT_GT(spy.ThreadsCreated(), 1) << "the listing was read on the host's thread alone";
        }
        // Every thread has ended and every handle is closed before the host
        // gets the first entry.
        EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore);
        // Compared with an empty list instead of tested for emptiness, so that a failure prints
        // what was left open.
        EXPECT_EQ(spy.StillOpen(), std::vector<std::string>{});
    }
}
