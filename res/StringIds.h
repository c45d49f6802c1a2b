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
