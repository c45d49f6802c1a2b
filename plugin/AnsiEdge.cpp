/*
 * Turns the host's 8-bit names into UTF-16 buffers, and a wide find record into its 8-bit form. A
 * null name leaves the text empty and is remembered in m_bNull, so that get() can still return
 * null.
 */
#include "plugin/AnsiEdge.h"

#include "platform/Text.h"
#include "plugin/PathNames.h"

namespace corvel {

CWidePath::CWidePath(const char* pszAnsi) : m_bNull(pszAnsi == nullptr)
{
    if (pszAnsi)
        m_strText = AnsiToWide(pszAnsi);
    // Room for what the plugin may append in place (".txt").
    m_strText.reserve(m_strText.size() + 8);
}

void ToAnsiFindData(const WIN32_FIND_DATAW& wide, WIN32_FIND_DATAA* pAnsi) noexcept
{
    if (!pAnsi)
        return;
    ZeroMemory(pAnsi, sizeof(*pAnsi));
    pAnsi->dwFileAttributes = wide.dwFileAttributes;
    pAnsi->ftCreationTime = wide.ftCreationTime;
    pAnsi->ftLastAccessTime = wide.ftLastAccessTime;
    pAnsi->ftLastWriteTime = wide.ftLastWriteTime;
    pAnsi->nFileSizeHigh = wide.nFileSizeHigh;
    pAnsi->nFileSizeLow = wide.nFileSizeLow;
    // The conversion allocates and may throw, which would end the process in a noexcept function;
    // the name is left empty instead.
    try {
        CopyEntryName(pAnsi->cFileName, WideToAnsi(wide.cFileName));
    } catch (...) {
        pAnsi->cFileName[0] = '\0';
    }
}

} // namespace corvel
