#pragma once
// The searches under way: each FsFindFirst reads its whole list into a
// search of its own, whose handle the host hands back to FsFindNext and
// FsFindClose, so that searches read alternately, or on two threads, each
// get their whole list. A handle that names no search under way finds none.
#include "plugin/ExecutableInfo.h"

#include <memory>
#include <string>
#include <vector>

struct ListedEntry {
    std::wstring name;
    DWORD dwAttributes = 0;
    bool bFields = false;
    ExecutableFields fields{};
};

struct CListingSearch {
    std::vector<ListedEntry> entries;
    size_t next = 0;
};

class CListingSearches {
public:
    CListingSearches() { ::InitializeCriticalSection(&m_lock); }
    ~CListingSearches() { ::DeleteCriticalSection(&m_lock); }
    CListingSearches(const CListingSearches&) = delete;
    CListingSearches& operator=(const CListingSearches&) = delete;

    // The search's handle (never null nor INVALID_HANDLE_VALUE).
    HANDLE Add(std::unique_ptr<CListingSearch> search);
    // Null for a handle that names no search under way. The search stays
    // until Remove: one search is read by one thread at a time.
    CListingSearch* Find(HANDLE hSearch) noexcept;
    void Remove(HANDLE hSearch) noexcept;

private:
    CRITICAL_SECTION m_lock;
    std::vector<std::unique_ptr<CListingSearch>> m_searches;
};
