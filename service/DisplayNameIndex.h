#pragma once
// The lookup of a service by display name: the first record of the list
// whose name lstrcmpW finds equal. The panel asks for every entry of a
// listing in turn, so a scan from the start for each one costs the square of
// the list's length in comparisons; this index answers with a few.
#include "service/ServiceInfo.h"

#include <string>
#include <vector>

namespace corvel {

class DisplayNameIndex {
public:
    // The index of the first equal record, -1 when there is none.
    int Find(const std::vector<CServiceInfo>& list, const wchar_t* pszName) noexcept;

private:
    bool Describes(const std::vector<CServiceInfo>& list) const noexcept;
    void Build(const std::vector<CServiceInfo>& list);
    int FindOrdered(const wchar_t* pszName) noexcept;

    // The names and locale the index was built from: any change in the list
    // (another listing, a record renamed by its own query) or in the
    // comparison's locale builds it again.
    std::vector<std::wstring> m_Names;
    LCID m_lcidThread = 0;
    LCID m_lcidUser = 0;
    bool m_bBuilt = false;
    // False when lstrcmpW did not order these names consistently: lookups
    // then scan the list.
    bool m_bOrdered = false;
    // Record indexes in lstrcmpW order, equal names in list order.
    std::vector<int> m_Sorted;
    // For each record, the first record whose name equals its own.
    std::vector<int> m_First;
    // The record after the last one found: the panel asks in list order.
    size_t m_nHint = 0;
};

} // namespace corvel
