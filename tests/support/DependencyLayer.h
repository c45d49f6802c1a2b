#pragma once
// Wine's service manager stores a service's dependencies (DependOnService and
// DependOnGroup under its registry key) but acts on none of them:
// EnumDependentServicesW names no dependents, QueryServiceConfigW gives an
// empty dependency list and a service with running dependents can be
// stopped. For the life of the object this layer answers those calls of a
// module from the registry as Windows does; every other call stays Wine's.
//
//   EnumDependentServicesW  direct and indirect dependents, filtered by the
//                           state asked for, deepest dependents first (the
//                           reverse of their start order); ERROR_MORE_DATA
//                           with the size needed when the buffer is short
//   QueryServiceConfigW     Wine's answer with lpDependencies from
//                           DependOnService, then "+group" for each
//                           DependOnGroup entry
//   ControlService          a stop is refused with
//                           ERROR_DEPENDENT_SERVICES_RUNNING while a
//                           dependent is not stopped
//
// OpenServiceW and CloseServiceHandle are followed to know each service
// handle's name and access; handles opened before the layer are passed to
// Wine untouched. Run-time lookups of these functions (GetProcAddress) get
// the layer's too. One layer at a time.
#include "support/ImportPatch.h"

#include <memory>
#include <string>
#include <vector>

namespace testbed {

class DependencyLayer {
public:
    // `module`: GetModuleHandle(nullptr) in white-box tests.
    explicit DependencyLayer(HMODULE module);
    ~DependencyLayer();
    DependencyLayer(const DependencyLayer&) = delete;
    DependencyLayer& operator=(const DependencyLayer&) = delete;

    // True when every call the layer answers is patched.
    bool active() const noexcept;

private:
    std::vector<std::unique_ptr<ImportPatch>> m_Imports;
    std::vector<std::unique_ptr<ProcAddressPatch>> m_Lookups;
};

// Sets the services (and "+group" entries) a service depends on, through
// ChangeServiceConfigA (Wine's CreateServiceA stores them wrongly). 0 or the
// error.
DWORD SetDependencies(const std::string& service, const std::vector<std::string>& dependencies);

} // namespace testbed
