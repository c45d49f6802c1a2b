// How a Start parameters text becomes the arguments of a service's start.
#include "service/StartArguments.h"

#include <gtest/gtest.h>

namespace {

TEST(StartArguments, SplitAsACommandLineIs)
{
    using Args = std::vector<std::wstring>;
    struct Case {
        const wchar_t* text;
        Args expected;
    } cases[] = {
        {L"", {}},
        {L"   \t ", {}},
        {L"one", {L"one"}},
        {L"  one   two\tthree ", {L"one", L"two", L"three"}},
        {L"\"two words\" x", {L"two words", L"x"}},
        {L"a\"b c\"d", {L"ab cd"}},
        {L"\"\"", {L""}},
        {L"\"say \"\"hi\"\"\"", {L"say \"hi\""}},
        {L"\\\"quote\\\"", {L"\"quote\""}},
        {L"C:\\path\\ \"C:\\dir\\\\\"", {L"C:\\path\\", L"C:\\dir\\"}},
        {L"\"unclosed tail", {L"unclosed tail"}},
        {L"--name=Служба", {L"--name=Служба"}},
    };
    for (const Case& c : cases) {
        // Names the case by its length, which stays printable for the Cyrillic text.
        SCOPED_TRACE(testing::Message() << static_cast<int>(std::wstring(c.text).size()) << " characters");
        EXPECT_EQ(corvel::SplitStartArguments(c.text), c.expected);
    }
}

} // namespace
