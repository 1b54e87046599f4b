#pragma once
// Versions from module stamps, and the one-line version banner.

// The four characters after the first "=" of the stamp, or "?.??"; static buffer.
const char* version_of_stamp(const char* stamp);
// "NAME  Ver. V.VV" padded so that "  Built " and the build date end at width (at most 80);
// static buffer, overwritten by the next call.
const char* version_banner(const char* name, const char* stamp, int width);
