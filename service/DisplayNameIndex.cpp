#include "service/DisplayNameIndex.h"

#include <algorithm>
#include <numeric>

namespace corvel {

namespace {

int Compare(const std::wstring& name, const wchar_t* pszName) noexcept
{
    return ::lstrcmpW(name.c_str(), pszName);
}

int Scan(const std::vector<CServiceInfo>& list, const wchar_t* pszName) noexcept
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (Compare(list[i].m_strDisplayName, pszName) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// A bottom-up merge sort: whatever the comparison answers, every index stays
// within the vector and the result is a permutation of the input. Stable, so
// equal names keep their list order.
template <class Less>
void MergeSort(std::vector<int>& items, Less less)
{
    const size_t n = items.size();
    std::vector<int> merged(n);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n);
            const size_t hi = std::min(mid + width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                merged[k++] = less(items[j], items[i]) ? items[j++] : items[i++];
            while (i < mid)
                merged[k++] = items[i++];
            while (j < hi)
                merged[k++] = items[j++];
        }
        items.swap(merged);
    }
}

} // namespace

int DisplayNameIndex::Find(const std::vector<CServiceInfo>& list, const wchar_t* pszName) noexcept
{
    if (!pszName)
        return -1;
    if (!m_bBuilt || !Describes(list)) {
        try {
            Build(list);
        } catch (...) {
            return Scan(list, pszName);
        }
    }
    return m_bOrdered ? FindOrdered(pszName) : Scan(list, pszName);
}

bool DisplayNameIndex::Describes(const std::vector<CServiceInfo>& list) const noexcept
{
    if (m_lcidThread != ::GetThreadLocale() || m_lcidUser != ::GetUserDefaultLCID() ||
        m_Names.size() != list.size())
        return false;
    for (size_t i = 0; i < list.size(); ++i) {
        if (m_Names[i] != list[i].m_strDisplayName)
            return false;
    }
    return true;
}

void DisplayNameIndex::Build(const std::vector<CServiceInfo>& list)
{
    m_bBuilt = false;
    m_nHint = 0;
    m_Names.clear();
    m_Names.reserve(list.size());
    for (const CServiceInfo& service : list)
        m_Names.push_back(service.m_strDisplayName);
    m_lcidThread = ::GetThreadLocale();
    m_lcidUser = ::GetUserDefaultLCID();

    const size_t n = m_Names.size();
    m_Sorted.resize(n);
    std::iota(m_Sorted.begin(), m_Sorted.end(), 0);
    MergeSort(m_Sorted, [&](int a, int b) { return Compare(m_Names[a], m_Names[b].c_str()) < 0; });

    // Runs of equal names share their first record. A pair out of order
    // means the comparison is no consistent order here: the sorted form
    // cannot be trusted and lookups scan instead.
    m_First.assign(n, 0);
    m_bOrdered = true;
    size_t runStart = 0;
    for (size_t k = 1; k <= n; ++k) {
        if (k < n) {
            int order = Compare(m_Names[m_Sorted[k - 1]], m_Names[m_Sorted[k]].c_str());
            if (order > 0) {
                m_bOrdered = false;
                break;
            }
            if (order == 0)
                continue;
        }
        int first = *std::min_element(m_Sorted.begin() + runStart, m_Sorted.begin() + k);
        for (size_t j = runStart; j < k; ++j)
            m_First[m_Sorted[j]] = first;
        runStart = k;
    }
    m_bBuilt = true;
}

int DisplayNameIndex::FindOrdered(const wchar_t* pszName) noexcept
{
    const size_t n = m_Sorted.size();
    // Whatever record the name equals, the answer is the first of its run.
    if (m_nHint < n && Compare(m_Names[m_nHint], pszName) == 0)
        return m_First[m_nHint++];

    size_t lo = 0, hi = n;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (Compare(m_Names[m_Sorted[mid]], pszName) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == n || Compare(m_Names[m_Sorted[lo]], pszName) != 0)
        return -1;
    int found = m_First[m_Sorted[lo]];
    m_nHint = static_cast<size_t>(found) + 1;
    return found;
}

} // namespace corvel
