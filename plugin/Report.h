#pragma once
// The plain-text summary of a service that a copy out of the panel writes.
#include <string>

class CServiceInfo;

// The text, LF line ends.
std::wstring BuildServiceReport(const CServiceInfo& service);

// The bytes of the report's file: UTF-8 after a byte-order mark, so that
// any editor shows every name; no terminating NUL.
std::string ReportFileBytes(const std::wstring& text);
