#include "plugin/ListedExtras.h"

#include "platform/Handles.h"

void ReadListedExtras(SC_HANDLE hManager, const CServiceInfo& service, const CServiceExtrasReader& reader,
                      ServiceExtras& extras, corvel::HeapBuffer& scratch)
{
    extras.name = service.m_strName;
    corvel::UniqueScHandle handle(::OpenServiceW(hManager, extras.name.c_str(), SERVICE_QUERY_CONFIG));
    reader.Read(handle.get(), extras, scratch);
}
