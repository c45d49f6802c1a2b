#pragma once
// For the callers that still speak the ANSI code page: a computer name of the
// settings converted once, with no name (this computer) staying a null
// pointer. Goes away when those callers take UTF-16.
#include "platform/Text.h"

#include <string>

namespace corvel {

class AnsiComputerName {
public:
    explicit AnsiComputerName(const wchar_t* name) : m_bNone(!name), m_text(WideToAnsi(name)) {}
    const char* get() const noexcept { return m_bNone ? nullptr : m_text.c_str(); }

private:
    bool m_bNone;
    std::string m_text;
};

} // namespace corvel
