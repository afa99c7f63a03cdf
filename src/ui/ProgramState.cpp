/*
 * Defines the program-wide globals; each starts false or empty.
 */
#include "ProgramState.h"

bool g_bStatusCloseAllowed = false;
QString g_strReceived;
QString g_strQueryKeyword;
