// The host's content entry points: the panel's custom columns. Each forwards
// to the plugin object; no exception may cross into the host.
#include "config/PluginConfig.h"
#include "platform/Text.h"
#include "plugin/ContentApi.h"
#include "plugin/ContentFields.h"
#include "plugin/ContentOutput.h"
#include "plugin/ServicePlugin.h"
#include "service/ComputerLogon.h"

#include <cstring>

extern "C" {

int __stdcall FsContentGetSupportedField(int FieldIndex, char* FieldName, char* Units, int maxlen)
{
    try {
        const int nType = ContentFieldType(FieldIndex);
        if (nType == ft_nomorefields)
            return ft_nomorefields;
        CopyToAnsiField(FieldName, maxlen, ContentFieldName(FieldIndex));
        CopyToAnsiField(Units, maxlen, L"");
        return nType;
    } catch (...) {
        return ft_nomorefields;
    }
}

int __stdcall FsContentGetValue(char* FileName, int FieldIndex, int, void* FieldValue, int maxlen, int flags)
{
    try {
        if (!FileName)
            return ft_fileerror;
        g_Config.EnsureLoaded();
        return g_Plugin.GetContentValue(corvel::AnsiToWide(FileName), FieldIndex, FieldValue, maxlen, false, flags);
    } catch (...) {
        return ft_fieldempty;
    }
}

int __stdcall FsContentGetValueW(WCHAR* FileName, int FieldIndex, int, void* FieldValue, int maxlen, int flags)
{
    try {
        if (!FileName)
            return ft_fileerror;
        g_Config.EnsureLoaded();
        return g_Plugin.GetContentValue(FileName, FieldIndex, FieldValue, maxlen, true, flags);
    } catch (...) {
        return ft_fieldempty;
    }
}

int __stdcall FsContentGetSupportedFieldFlags(int)
{
    // No field stands for the size or a date of the entry, none is edited.
    return 0;
}

BOOL __stdcall FsContentGetDefaultView(char* ViewContents, char* ViewHeaders, char* ViewWidths, char* ViewOptions,
                                       int maxlen)
{
    try {
        const ContentView view = DefaultContentView();
        return CopyToAnsiField(ViewContents, maxlen, view.contents) &&
               CopyToAnsiField(ViewHeaders, maxlen, view.headers) &&
               CopyToAnsiField(ViewWidths, maxlen, view.widths) &&
               CopyToAnsiField(ViewOptions, maxlen, view.options);
    } catch (...) {
        return FALSE;
    }
}

void __stdcall FsContentPluginUnloading(void)
{
    // The watch threads hold the module: they are told to end now, so that
    // the host's unload is not held up by them.
    g_Plugin.m_Live.EndAll();
    // The connections made under a computer's user go too, outside the
    // loader lock.
    corvel::DropAllLogons();
}

void __stdcall FsContentStopGetValue(char*) { g_Plugin.StopDelayedValues(); }

void __stdcall FsContentStopGetValueW(WCHAR*) { g_Plugin.StopDelayedValues(); }

} // extern "C"
