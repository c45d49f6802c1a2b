#pragma once
// The wrapper's values in a service's Parameters key, on the service's
// computer.
#include "service/ServiceDefinition.h"

namespace corvel {

// The values among kWrapperValueNames that are set, in that order: 0 or an
// error code (a missing key is no error: nothing is set).
DWORD ReadWrapperValues(const wchar_t* pszComputer, const std::wstring& service, std::vector<WrapperValue>& values);

// Makes the key hold `after` where it held `before`: values that differ are
// written, values gone are deleted, the others left untouched.
DWORD WriteWrapperValues(const wchar_t* pszComputer, const std::wstring& service,
                         const std::vector<WrapperValue>& before, const std::vector<WrapperValue>& after);

bool SameWrapperValue(const WrapperValue& a, const WrapperValue& b) noexcept;

} // namespace corvel
