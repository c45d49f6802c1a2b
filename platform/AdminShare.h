#pragma once
// How this computer names a file of another computer: through that
// computer's administrative share of the file's drive.
#include <string>
#include <string_view>

namespace corvel {

// The name under which this computer reaches the file `path` of the computer
// `computer` (C:\x.exe of HOST is \\HOST\C$\x.exe). An IPv6 address becomes
// its literal host name (fe80::1%4 is fe80--1s4.ipv6-literal.net). Empty
// when the path does not start with a drive letter or the computer's name
// cannot name a host.
std::wstring PathOnComputer(std::wstring_view path, std::wstring_view computer);

// The computer's name as a UNC host name: leading backslashes and the
// brackets of an IPv6 address dropped, an IPv6 address in its literal form.
// Empty when the name holds a separator or nothing is left.
std::wstring UncHostName(std::wstring_view computer);

} // namespace corvel
