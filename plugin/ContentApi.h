#pragma once
// The host's content interface of file-system plugins: the custom columns of
// the panel, as the host calls them.
#include <windows.h>

// Field types, as FsContentGetSupportedField declares a field and as the
// value functions say what they wrote.
constexpr int ft_nomorefields = 0;
constexpr int ft_numeric_32 = 1;
constexpr int ft_numeric_64 = 2;
constexpr int ft_numeric_floating = 3;
constexpr int ft_date = 4;
constexpr int ft_time = 5;
constexpr int ft_boolean = 6;
constexpr int ft_multiplechoice = 7;
constexpr int ft_string = 8;
constexpr int ft_fulltext = 9;
constexpr int ft_datetime = 10;
constexpr int ft_stringw = 11;

// Results of the value functions that carry no value.
constexpr int ft_nosuchfield = -1;
constexpr int ft_fileerror = -2;
constexpr int ft_fieldempty = -3;
constexpr int ft_ondemand = -4;
constexpr int ft_delayed = 0;

// The value functions' flags: the host would rather wait than be held up.
constexpr int CONTENT_DELAYIFSLOW = 1;

extern "C" {

int __stdcall FsContentGetSupportedField(int FieldIndex, char* FieldName, char* Units, int maxlen);
int __stdcall FsContentGetValue(char* FileName, int FieldIndex, int UnitIndex, void* FieldValue, int maxlen,
                                int flags);
int __stdcall FsContentGetValueW(WCHAR* FileName, int FieldIndex, int UnitIndex, void* FieldValue, int maxlen,
                                 int flags);
int __stdcall FsContentGetSupportedFieldFlags(int FieldIndex);
BOOL __stdcall FsContentGetDefaultView(char* ViewContents, char* ViewHeaders, char* ViewWidths, char* ViewOptions,
                                       int maxlen);
// Called by the host just before it unloads the module.
void __stdcall FsContentPluginUnloading(void);
// The user left the folder: delayed cells still being read stop.
void __stdcall FsContentStopGetValue(char* FileName);
void __stdcall FsContentStopGetValueW(WCHAR* FileName);

} // extern "C"
