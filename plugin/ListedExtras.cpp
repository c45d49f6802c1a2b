#include "plugin/ListedExtras.h"

#include "platform/Handles.h"
#include "platform/Text.h"

void ReadListedExtras(SC_HANDLE hManager, const CServiceInfo& service, const CServiceExtrasReader& reader,
                      ServiceExtras& extras, corvel::HeapBuffer& scratch)
{
    // The records' names are still 8-bit.
    extras.name = corvel::AnsiToWide(service.m_strName);
    corvel::UniqueScHandle handle(::OpenServiceW(hManager, extras.name.c_str(), SERVICE_QUERY_CONFIG));
    reader.Read(handle.get(), extras, scratch);
}
