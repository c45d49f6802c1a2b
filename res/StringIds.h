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

// Asking for a password, connecting to a computer.
#define IDS_ASK_ACCOUNT_PASSWORD 5200
#define IDS_CONNECTING 5201
// Columns of the panel and commands typed at the host's command line.
#define IDS_FIELD_STATUS 5600
#define IDS_FIELD_STARTUP_TYPE 5601
#define IDS_FIELD_LOG_ON_AS 5602
#define IDS_FIELD_DESCRIPTION 5603
#define IDS_FIELD_SERVICE_NAME 5604
#define IDS_FIELD_PROCESS_ID 5605
#define IDS_FIELD_EXECUTABLE 5606
#define IDS_FIELD_SERVICE_TYPE 5607
#define IDS_FIELD_ERROR_CONTROL 5608
#define IDS_FIELD_DEPENDENCIES 5609
// The states 1 to 7 in order, then any other value.
#define IDS_STATE_STOPPED 5611
#define IDS_STATE_START_PENDING 5612
#define IDS_STATE_STOP_PENDING 5613
#define IDS_STATE_RUNNING 5614
#define IDS_STATE_CONTINUE_PENDING 5615
#define IDS_STATE_PAUSE_PENDING 5616
#define IDS_STATE_PAUSED 5617
#define IDS_STATE_UNKNOWN 5618
#define IDS_START_BOOT 5620
#define IDS_START_SYSTEM 5621
#define IDS_START_AUTO 5622
#define IDS_START_DEMAND 5623
#define IDS_START_DISABLED 5624
#define IDS_START_DELAYED 5625
#define IDS_ACCOUNT_LOCAL_SYSTEM 5630
#define IDS_ACCOUNT_LOCAL_SERVICE 5631
#define IDS_ACCOUNT_NETWORK_SERVICE 5632
#define IDS_TYPE_OWN_PROCESS 5640
#define IDS_TYPE_SHARED_PROCESS 5641
#define IDS_TYPE_INTERACTIVE 5642
// The error controls 0 to 3 in order.
#define IDS_ERROR_IGNORE 5650
#define IDS_ERROR_NORMAL 5651
#define IDS_ERROR_SEVERE 5652
#define IDS_ERROR_CRITICAL 5653
// Typed commands.
#define IDS_CMD_UNKNOWN 5700
#define IDS_CMD_HELP 5701
#define IDS_CMD_USAGE_START 5710
#define IDS_CMD_USAGE_STOP 5711
#define IDS_CMD_USAGE_RESTART 5712
#define IDS_CMD_USAGE_PAUSE 5713
#define IDS_CMD_USAGE_CONTINUE 5714
#define IDS_CMD_USAGE_TYPE 5715
#define IDS_CMD_USAGE_KILL 5716
#define IDS_CMD_USAGE_ADD 5717
#define IDS_CMD_USAGE_REMOVE 5718
#define IDS_CMD_USAGE_HELP 5719
#define IDS_CMD_NO_MATCH 5730
#define IDS_CMD_KILL_NO_PROCESS 5731
#define IDS_CMD_KILL_ASK 5732
#define IDS_CMD_KILL_ALSO 5733
#define IDS_CMD_KILL_AMBIGUOUS 5734
#define IDS_CMD_NO_COMPUTER 5735
#define IDS_CMD_KILL_REMOTE 5736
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
// Startup types: the columns' texts (IDS_START_AUTO ...) serve the General
// page's list too.
// State names: IDS_STATE_FIRST + the state, 0 for any unknown state.
#define IDS_STATE_FIRST 6050
#define IDS_STATE_LAST 6057
// Error controls: IDS_ERROR_CONTROL_FIRST + the value.
#define IDS_ERROR_CONTROL_FIRST 6060
#define IDS_START_PARAMETERS 6070
// Many computers at once: the failures' summary, the folder of every
// computer's services.
#define IDS_FAILURE_SUMMARY 7200
#define IDS_FAILURE_LINE 7201
#define IDS_COMPUTER_NOT_LISTED 7202
#define IDS_FIELD_COMPUTER 7203
#define IDS_FAILURE_COMPUTER 7204
#define IDS_FLEET_PROGRESS 7205
// Credentials per computer.
#define IDS_SELCOMP_USER 7304
#define IDS_SELCOMP_PASSWORD 7305
#define IDS_PASSWORD_FOR 7306
#define IDS_PASSWORD_NOT_STORED 7307
