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

// Property pages: the template ids are also the ids of the tab titles.
#define IDD_GENERAL_PAGE 120
#define IDD_ADVANCED_PAGE 112

// General page.
#define IDC_SERVICE_NAME 1000
#define IDC_DISPLAY_NAME 1001
#define IDC_START 1002
#define IDC_PAUSE 1003
#define IDC_STOP 1004
#define IDC_RESTART 1005
#define IDC_START_TYPE 1006
#define IDC_DESCRIPTION 1007
#define IDC_BINARY_PATH 1008
#define IDC_STATE 1009
#define IDC_DELETE 1011
#define IDC_NAME_LABEL 1022
#define IDC_DISPLAY_NAME_LABEL 1023
#define IDC_DESCRIPTION_LABEL 1024
#define IDC_BINARY_PATH_LABEL 1025
#define IDC_START_TYPE_LABEL 1026
#define IDC_STATE_LABEL 1027

// Advanced page.
#define IDC_LOG_ON_LABEL 2020
#define IDC_LOCAL_SYSTEM 2021
#define IDC_INTERACTIVE 2022
#define IDC_THIS_ACCOUNT 2023
#define IDC_ACCOUNT 2024
#define IDC_BROWSE_ACCOUNT 2025
#define IDC_PASSWORD_LABEL 2026
#define IDC_PASSWORD 2027
#define IDC_CONFIRM_LABEL 2028
#define IDC_CONFIRM 2029
#define IDC_LOCAL_SERVICE 2030
#define IDC_NETWORK_SERVICE 2031
#define IDC_ERROR_CONTROL_LABEL 2032
#define IDC_ERROR_CONTROL 2033
#define IDC_LOAD_ORDER_LABEL 2034
#define IDC_LOAD_ORDER 2035

// Recovery page (6000-6399: its template, controls and strings).
#define IDD_RECOVERY_PAGE 6000
#define IDC_FIRST_FAILURE_LABEL 6001
#define IDC_FIRST_FAILURE 6002
#define IDC_SECOND_FAILURE_LABEL 6003
#define IDC_SECOND_FAILURE 6004
#define IDC_LATER_FAILURES_LABEL 6005
#define IDC_LATER_FAILURES 6006
#define IDC_RESET_DAYS_LABEL 6007
#define IDC_RESET_DAYS 6008
#define IDC_RESET_DAYS_UNIT 6009
#define IDC_RESTART_MINUTES_LABEL 6010
#define IDC_RESTART_MINUTES 6011
#define IDC_RESTART_MINUTES_UNIT 6012
#define IDC_NON_CRASH_FAILURES 6013
#define IDC_PROGRAM_GROUP 6014
#define IDC_PROGRAM_LABEL 6015
#define IDC_PROGRAM 6016
#define IDC_PROGRAM_ARGS_LABEL 6017
#define IDC_PROGRAM_ARGS 6018
#define IDC_APPEND_FAIL_COUNT 6019
#define IDC_REBOOT_GROUP 6020
#define IDC_REBOOT_MINUTES_LABEL 6021
#define IDC_REBOOT_MINUTES 6022
#define IDC_REBOOT_MINUTES_UNIT 6023
#define IDC_REBOOT_MESSAGE_LABEL 6024
#define IDC_REBOOT_MESSAGE 6025
#define IDC_RECOVERY_UNREAD 6026

// General page: start parameters (their label's text shares its id).
#define IDC_START_PARAMETERS_LABEL 6070
#define IDC_START_PARAMETERS 6071
// Settings page: the line naming the plugin.
#define IDC_SETTINGS_ABOUT 6040

// Security page (7700-7799: its template and controls; a control's text
// shares its id).
#define IDD_SECURITY_PAGE 7700
#define IDC_SEC_LIST_LABEL 7701
#define IDC_SEC_LIST 7702
#define IDC_SEC_SDDL_LABEL 7703
#define IDC_SEC_SDDL 7704
#define IDC_SEC_EDIT 7705
#define IDC_SEC_RISK_LABEL 7706
#define IDC_SEC_RISK 7707
#define IDC_SEC_START_LABEL 7708
#define IDC_SEC_START 7709
// Asking for one text (a password, a folder): its prompt, set at run time
// with its mnemonic, then the field.
#define IDD_ASK_TEXT 7400
#define IDC_ASK_TEXT_PROMPT 7401
#define IDC_ASK_TEXT_FIELD 7402
// Select computer: the user and password to connect as.
#define IDC_SELCOMP_USER 7300
#define IDC_SELCOMP_PASSWORD 7301
#define IDC_SELCOMP_USER_LABEL 7302
#define IDC_SELCOMP_PASSWORD_LABEL 7303
// The password asked for a computer's user.
#define IDD_COMPUTER_PASSWORD 7308
#define IDC_PASSWORD_PROMPT_TEXT 7309
#define IDC_PASSWORD_PROMPT_EDIT 7310
