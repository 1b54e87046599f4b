/*
 * Saves the settings on request and turns a failed save into at most one warning box, with the
 * message built apart so that the exit path can use the same words.
 */
#include "frontend/settings_save.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "forms/w_lib.h"
#include "frontend/settings.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=SETTINGS_SAVE";

namespace {

constexpr help_topic save_failed_topic = 999;
bool warned = false;  // one box per run is enough: the next save fails for the same reason

}  // namespace

const char* settings_save_failure(int error_number) {
    static char line[100];
    std::snprintf(line, sizeof line, "Settings not saved: %s%s", settings_failed_part(), std::strerror(error_number));
    return line;
}

int save_settings() {
    // Cleared first, so a failure that sets no errno shows as EIO, not as a stale reason.
    errno = 0;
    if (rw_settings(0) == 0) return 0;
    const int error_number = errno != 0 ? errno : EIO;
    if (!warned) {
        warned = true;
        message_box(save_failed_topic, box_warning, "%s", settings_save_failure(error_number));
    }
    return -1;
}
