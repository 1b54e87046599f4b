#pragma once
// The DOS helper programs run inside DOSBox around a DOS program (assembled from platform/dos at
// build time and kept in the binary): the bytes of each .COM file.
#include <string>

std::string dos_helper_keys();     // KEYS file: the file's key words into the BIOS keyboard buffer
std::string dos_helper_exitst();   // EXITST file: the last program's exit code, one byte
std::string dos_helper_scrsave();  // SCRSAVE file: the text screen and the cursor
std::string dos_helper_ipxchk();   // IPXCHK file: the IPX tunnel is up, or why not into the file
