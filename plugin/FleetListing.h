#pragma once
// The listing of many computers at once, for the folder of every computer's
// services: each computer on a thread of its own, through its own session,
// with its own bounded reads; the whole takes about as long as its slowest
// computer that answers. A computer whose service manager has not answered
// by the time every other computer is listed gets a grace of a quarter of
// that time (at least kFleetGraceMs) and is then given up as not answering;
// its thread ends on its own, holding the module and its own state.
#include "plugin/ExecutableInfo.h"
#include "service/ServiceExtras.h"
#include "service/ServiceInfo.h"

#include <string>
#include <vector>

inline constexpr DWORD kFleetGraceMs = 250;

struct ComputerListing {
    std::wstring computer; // empty: this computer
    // 0, or why the computer could not be listed.
    DWORD dwError = 0;
    std::vector<CServiceInfo> services;
    std::vector<ExecutableFields> fields;
    std::vector<ServiceExtras> extras;
};

// One listing per computer, in the order given.
std::vector<ComputerListing> ListComputers(const std::vector<std::wstring>& computers);
