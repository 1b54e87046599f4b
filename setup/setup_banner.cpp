/*
 * Supplies the setup program's title, its stamp and the banner built from both.
 */
#include "setup/setup_banner.h"

#include "forms/version.h"

const char setup_title[] = "Muvora Initial Setup";
const char setup_stamp[] = "P_V_N=1.06P_N=MUVOINIT";

const char* setup_banner() { return version_banner(setup_title, setup_stamp, 76); }
