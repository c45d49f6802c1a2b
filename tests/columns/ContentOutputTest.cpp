// Values written into the host's blocks: cut to the block's bytes, always
// ended, never half a character, numbers only where they fit.
#include "plugin/ContentApi.h"
#include "plugin/ContentOutput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Runs the two functions that copy a column value into a caller's memory block, WriteValueW for
// wide text and WriteValueA for 8-bit text. Their result tells what was stored: the value's type,
// or ft_fieldempty when the block is too small for any of it. Values are built by hand, and blocks
// are filled with a known byte beforehand so that a write past the stated size shows.
ContentValue Text(const wchar_t* text)
{
    ContentValue value;
    value.nType = ft_stringw;
    value.text = text;
    return value;
}

// Laid over a block before the call; a byte that no longer holds it has been written to.
constexpr unsigned char kFill = 0xCC;

} // namespace

TEST(ContentOutput, TextsCutToTheBlock)
{
    struct Case {
        const char* label;
        const wchar_t* text;
        int cbMax;
        int typeW;
        const wchar_t* written; // by the wide function
    };
    // The size counts bytes, at two per code unit. "Runs" needs 10 with its NUL, so 8 bytes hold
    // "Run" and the NUL; a ninth byte is half a unit and adds nothing.
    const Case cases[] = {
        {"fits", L"Running", 64, ft_stringw, L"Running"},
        {"exactly", L"Run", 8, ft_stringw, L"Run"},
        {"one short", L"Runs", 8, ft_stringw, L"Run"},
        {"odd byte count", L"Running", 9, ft_stringw, L"Run"},
        {"room for the NUL only", L"Running", 3, ft_fieldempty, nullptr},
        {"no room", L"Running", 0, ft_fieldempty, nullptr},
        {"negative", L"Running", -4, ft_fieldempty, nullptr},
        // U+1F600 is two code units: a cut between them drops both.
        {"surrogate pair kept whole", L"ab\U0001F600", 10, ft_stringw, L"ab\U0001F600"},
        {"surrogate pair not halved", L"ab\U0001F600", 8, ft_stringw, L"ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // 80 bytes is more than the largest size passed, 64, so each case leaves a tail to
        // inspect.
        std::vector<unsigned char> block(80, kFill);
        EXPECT_EQ(WriteValueW(Text(c.text), block.data(), c.cbMax), c.typeW);
        // Where no text is expected the content is not compared. For a size of zero or less the
        // scan below starts at byte 0, so the whole block must be untouched.
        if (c.written) {
            // The terminator is counted in, so the comparison also proves that the text was ended.
            const size_t cb = (std::wcslen(c.written) + 1) * sizeof(wchar_t);
            EXPECT_EQ(std::memcmp(block.data(), c.written, cb), 0);
            EXPECT_LE(cb, size_t(c.cbMax));
        }
        // Nothing beyond the block is touched.
        for (size_t at = c.cbMax > 0 ? size_t(c.cbMax) : 0; at < block.size(); ++at)
            ASSERT_EQ(block[at], kFill) << "byte " << at;
    }
}

TEST(ContentOutput, EightBitTextsInTheCodePage)
{
    char block[16];
    std::memset(block, 'x', sizeof(block));
    // Six bytes take five letters and the NUL; the byte after them must keep its x.
    EXPECT_EQ(WriteValueA(Text(L"Automatic"), block, 6), ft_string);
    EXPECT_STREQ(block, "Autom");
    EXPECT_EQ(block[6], 'x');
    EXPECT_EQ(WriteValueA(Text(L"Manual"), block, sizeof(block)), ft_string);
    EXPECT_STREQ(block, "Manual");
    EXPECT_EQ(WriteValueA(Text(L"Manual"), block, 1), ft_fieldempty);
    EXPECT_EQ(WriteValueA(Text(L"Manual"), nullptr, 16), ft_fieldempty);
}

TEST(ContentOutput, NumbersAndValuesWithoutText)
{
    ContentValue pid;
    pid.nType = ft_numeric_32;
    pid.nNumber = 4242;
    // Both functions have the same signature, and numbers do not depend on the text encoding, so
    // one set of checks serves both.
    for (auto write : {WriteValueW, WriteValueA}) {
        int number = 0;
        EXPECT_EQ(write(pid, &number, sizeof(number)), ft_numeric_32);
        EXPECT_EQ(number, 4242);
        unsigned char small[3] = {kFill, kFill, kFill};
        // A number is written whole or not at all: three bytes cannot hold the 4-byte int, and the
        // fill stays in place.
        EXPECT_EQ(write(pid, small, sizeof(small)), ft_fieldempty);
        EXPECT_EQ(small[0], kFill);

        ContentValue empty;
        empty.nType = ft_fieldempty;
        EXPECT_EQ(write(empty, &number, sizeof(number)), ft_fieldempty);
        ContentValue none;
        none.nType = ft_nosuchfield;
        EXPECT_EQ(write(none, &number, sizeof(number)), ft_nosuchfield);
    }
}
