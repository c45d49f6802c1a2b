#pragma once
// Resource ids of the plugin module. Control ids double as string ids.

// Icons (group ids; the resource directory orders them by id).
#define IDI_DIALOG 102
#define IDI_SERVICE 116
#define IDI_SERVICE_SMALL 117
#define IDI_REMOTE_BIG 118
#define IDI_REMOTE_SMALL 119
#define IDI_NODEPS 127
#define IDI_SERVICE_BASE 2000
#define IDI_BADGE_RUNNING 2004
#define IDI_BADGE_PAUSED 2005
#define IDI_BADGE_STOPPED 2006
#define IDI_COMPUTER 2007

// Dialogs.
#define IDD_DEPENDENCIES_CONFIRM 106

// Select computer dialog.
#define IDD_SELECT_COMPUTER 110
#define IDC_SELCOMP_NAME 1011
#define IDC_SELCOMP_BROWSE 2025

// Property pages (second half of the sheet).
#define IDD_DEPENDENCIES_PAGE 101
#define IDD_SETTINGS_PAGE 113
