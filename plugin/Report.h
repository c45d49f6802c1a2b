#pragma once
// The plain-text summary of a service that a copy out of the panel writes.
#include <string>

class CServiceInfo;

// 8-bit text, LF line ends, no terminating NUL.
std::string BuildServiceReport(const CServiceInfo& service);
