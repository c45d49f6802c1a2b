#pragma once
// Services whose permissions grant only some rights: Windows refuses to open
// such a service for anything more (GENERIC_READ included, which asks for
// the dependents and the security descriptor too), where Wine grants every
// open. While a HardenedServices lives, the module's opens of those services
// (by name, either character set) are refused with access denied unless
// they ask for no more than `allowed`; it records every access asked for.
#include "support/ImportPatch.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace testbed {

class HardenedServices {
public:
    HardenedServices(HMODULE module, std::set<std::wstring> names,
                     DWORD allowed = SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS);
    ~HardenedServices();
    HardenedServices(const HardenedServices&) = delete;
    HardenedServices& operator=(const HardenedServices&) = delete;

    bool Active() const noexcept;
    // The accesses the module asked for those services, in call order, and
    // how many of the opens were refused.
    std::vector<DWORD> Asked() const;
    int Refused() const;

private:
    std::vector<std::unique_ptr<ImportPatch>> m_patches;
};

} // namespace testbed
