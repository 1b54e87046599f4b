#include "forms/version.h"

#include <cstdio>
#include <cstring>

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=VERSION";

static const char build_date[] = __DATE__;

const char* version_of_stamp(const char* stamp) {
    static char version[5];
    const char* equals = stamp ? std::strchr(stamp, '=') : nullptr;
    if (!equals) return "?.??";
    // A stamp cut short after the "=" gives what is there, never what lies behind it.
    int i = 0;
    for (; i < 4 && equals[1 + i]; ++i) version[i] = equals[1 + i];
    version[i] = '\0';
    return version;
}

const char* version_banner(const char* name, const char* stamp, int width) {
    static char banner[160];
    if (width > 80) width = 80;
    // The name part is cut so that the build part always fits behind it.
    std::snprintf(banner, 100, "%s  Ver. %5s", name ? name : "", version_of_stamp(stamp));
    int length = static_cast<int>(std::strlen(banner));
    int pad_to = width - 8 - static_cast<int>(std::strlen(build_date));
    while (length < pad_to) banner[length++] = ' ';
    banner[length] = '\0';
    std::strcat(banner, "  Built ");
    std::strcat(banner, build_date);
    return banner;
}
