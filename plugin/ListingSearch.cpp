#include "plugin/ListingSearch.h"

namespace {

class Locked {
public:
    explicit Locked(CRITICAL_SECTION& lock) noexcept : m_lock(lock) { ::EnterCriticalSection(&lock); }
    ~Locked() { ::LeaveCriticalSection(&m_lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    CRITICAL_SECTION& m_lock;
};

} // namespace

HANDLE CListingSearches::Add(std::unique_ptr<CListingSearch> search)
{
    Locked locked(m_lock);
    m_searches.push_back(std::move(search));
    return reinterpret_cast<HANDLE>(m_searches.back().get());
}

CListingSearch* CListingSearches::Find(HANDLE hSearch) noexcept
{
    Locked locked(m_lock);
    for (const auto& search : m_searches) {
        if (reinterpret_cast<HANDLE>(search.get()) == hSearch)
            return search.get();
    }
    return nullptr;
}

void CListingSearches::Remove(HANDLE hSearch) noexcept
{
    std::unique_ptr<CListingSearch> gone;
    Locked locked(m_lock);
    for (auto& search : m_searches) {
        if (reinterpret_cast<HANDLE>(search.get()) == hSearch) {
            gone = std::move(search);
            search = std::move(m_searches.back());
            m_searches.pop_back();
            return;
        }
    }
}
