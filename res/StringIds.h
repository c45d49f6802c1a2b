#pragma once
// String-table ids. Controls of the property pages share their text's id, and
// each page's dialog id is also the id of its tab title.

// Page titles.
#define IDS_PAGE_DEPENDENCIES 101
#define IDS_PAGE_ADVANCED 112
#define IDS_PAGE_SETTINGS 113
#define IDS_PAGE_GENERAL 120

// Dependency confirmation.
#define IDS_WHEN_STARTS 123
#define IDS_WHEN_STOPS 124
#define IDS_ASK_START 125
#define IDS_ASK_STOP 126
#define IDS_NO_DEPENDENCIES 127

// Questions and captions.
#define IDS_ASK_REMOVE_COMPUTER 128
#define IDS_ASK_DELETE_SERVICE 129
#define IDS_PROPERTIES_CAPTION 130

// Progress texts.
#define IDS_STOPPING 131
#define IDS_STARTING 132
#define IDS_PAUSING 133

// General page.
#define IDS_START 1002
#define IDS_PAUSE 1003
#define IDS_STOP 1004
#define IDS_RESTART 1005
#define IDS_DELETE 1011
#define IDS_NAME 1022
#define IDS_DISPLAY_NAME 1023
#define IDS_DESCRIPTION 1024
#define IDS_EXECUTABLE_PATH 1025
#define IDS_STARTUP_TYPE 1026
#define IDS_STATUS 1027

// Dependencies page.
#define IDS_DEPENDS_ON 1013
#define IDS_NEEDED_BY 1016
#define IDS_DEPENDENCIES_NOTE 1033

// Advanced page.
#define IDS_LOG_ON_AS 2020
#define IDS_LOCAL_SYSTEM 2021
#define IDS_INTERACT_DESKTOP 2022
#define IDS_THIS_ACCOUNT 2023
#define IDS_BROWSE 2025
#define IDS_PASSWORD 2026
#define IDS_CONFIRM_PASSWORD 2028
#define IDS_LOCAL_SERVICE 2030
#define IDS_NETWORK_SERVICE 2031
#define IDS_ERROR_CONTROL 2032
#define IDS_LOAD_ORDER_GROUP 2034
#define IDS_PASSWORD_MISMATCH 2036

// Settings page.
#define IDS_SHOW_STATE_EXTENSION 4016
#define IDS_SHOW_REMOTE_ENTRY 4021
#define IDS_SAME_KEY_STOP 4022
#define IDS_HOT_KEYS 4040
#define IDS_HOT_KEY_START 4041
#define IDS_HOT_KEY_STOP 4042
#define IDS_HOT_KEY_RESTART 4043
#define IDS_INSTALL_GROUP 4044
#define IDS_SERVICE_NAME 4045
#define IDS_APP_PATH 4046
#define IDS_APP_ARGS 4047
#define IDS_INSTALL 4051

// Recovery page: the tab title and the controls' texts share the ids of
// res/resource.h; these are the rest.
#define IDS_PAGE_RECOVERY 6000
#define IDS_ACTION_NONE 6030
#define IDS_ACTION_RESTART 6031
#define IDS_ACTION_RUN_PROGRAM 6032
#define IDS_ACTION_REBOOT 6033
#define IDS_NUMBER_RANGE 6034
#define IDS_RECOVERY_UNREAD 6035

// Texts of the sheet in the user's language (the names in entry names and
// paths stay English).
#define IDS_SETTINGS_ABOUT 6040
#define IDS_LOCAL_COMPUTER 6041
// Startup types, in the order of the General page's list.
#define IDS_START_DELAYED 6042
#define IDS_START_AUTO 6043
#define IDS_START_DEMAND 6044
#define IDS_START_DISABLED 6045
// State names: IDS_STATE_FIRST + the state, 0 for any unknown state.
#define IDS_STATE_FIRST 6050
#define IDS_STATE_LAST 6057
// Error controls: IDS_ERROR_CONTROL_FIRST + the value.
#define IDS_ERROR_CONTROL_FIRST 6060
#define IDS_START_PARAMETERS 6070
