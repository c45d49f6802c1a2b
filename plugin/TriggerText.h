#pragma once
// A service trigger as one item of the report's Triggers line, and back:
// the action, the kind, the subtype's GUID ("-" for none), then each data
// item as its kind, a colon and its bytes in hex, all separated by blanks:
//     start ip {4F27F2DE-14E2-430B-A549-7CD48CBC8245}
//     start custom {...} string:41004200000000000
#include "service/ExtendedConfig.h"

#include <string>

namespace corvel {

std::wstring TriggerText(const ServiceTrigger& trigger);
bool ParseTrigger(const std::wstring& text, ServiceTrigger& trigger);

// Hex digits, capitals, `digits` of them.
std::wstring HexText(unsigned long value, int digits);

} // namespace corvel
