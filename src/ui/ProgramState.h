#pragma once
// State shared across the program's windows for the whole run.
#include <QString>

// The sending-status window obeys a close request only while this is set.
extern bool g_bStatusCloseAllowed;
// Every byte the main dialog's serial line received, as uppercase hex pairs.
extern QString g_strReceived;
// The last keyword confirmed in the query dialog.
extern QString g_strQueryKeyword;
