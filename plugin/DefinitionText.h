#pragma once
// A service's definition as the lines of its report, and back. Each line is
// a label padded to 16 characters, a colon, then either a blank and the
// value as it stands, or '%', a blank and the value escaped (a value holding
// a control character, blanks at either end, or a character that is no
// whole UTF-16 character): there '%' and each such character are %XX (two
// hex digits) or %uXXXX, and a comma inside a list's item is %2C.
#include "service/ServiceDefinition.h"

#include <string>
#include <vector>

struct ReportLine {
    std::wstring label;
    // The line after its padded label: ": " and the value, or ":% " and the
    // value escaped.
    std::wstring value;
    // The state and the process: what the service does, not its settings.
    bool bVolatile = false;
    // The name lines: the service's identity on its computer.
    bool bName = false;
};

// The lines of the report in their order; the empty lines are not among
// them (see DefinitionReport).
std::vector<ReportLine> DefinitionLines(const corvel::ServiceDefinition& definition);

// The report's text, LF line ends: the names, path and state first, with
// the empty lines between them, the description when there is one, then
// every setting.
std::wstring DefinitionReport(const corvel::ServiceDefinition& definition);

// One line in its written form, without the line end.
std::wstring FormatReportLine(const std::wstring& label, const std::wstring& value);
std::wstring FormatReportList(const std::wstring& label, const std::vector<std::wstring>& items);

// Reads a report back: false when the text is not a definition (no Name or
// Service type line, a line that is neither empty nor "label: value", a
// value that does not parse); `badLine` then holds the offending line's
// number (1-based; 0 for a missing line).
bool ParseDefinition(const std::wstring& text, corvel::ServiceDefinition& definition, size_t& badLine);

// The bytes of a report file: UTF-8 after a byte-order mark, no NUL.
std::string ReportFileBytes(const std::wstring& text);
// The text of a report file's bytes (UTF-8 with or without its mark, or
// UTF-16 with its mark); false when they are neither.
bool ReportFileText(const std::string& bytes, std::wstring& text);
