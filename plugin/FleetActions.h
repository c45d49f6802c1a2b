#pragma once
// A hot key's action on a selection that spans several computers: each
// computer's services on a thread of their own, in panel order within one
// computer, under one progress window whose Cancel ends every computer's
// batch after the service at hand; the failures into the summary.
#include "service/ServiceInfo.h"

#include <functional>
#include <vector>

class CFailureSummary;
class IControlReport;

// `act` runs on the computers' threads, with a connection to the service's
// computer and a report that shows no window.
using ServiceAction = std::function<DWORD(CServiceInfo& service, SC_HANDLE hManager, IControlReport& report)>;

void RunAcrossComputers(HWND hOwner, std::vector<CServiceInfo>& selection, const ServiceAction& act,
                        CFailureSummary& summary);
