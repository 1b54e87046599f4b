#pragma once
// Listings of the directories a walk over a tree comes to next, read by helper threads while the
// caller works through the one before. Internal to the platform.
#include <memory>
#include <string>
#include <vector>

#include "platform/host_dir.h"

// The caller has just read `dir` for a search: its subdirectories may be walked next.
void read_ahead_schedule(const std::string& dir, const host_listing& listing);
// What was read ahead for `dir`, when it is recent enough; the caller still checks that the
// directory is unchanged (host_dir_reading_holds).
bool read_ahead_take(const std::string& dir, host_dir_reading& out);
// The cache lets listings go: the helpers, when there are any, free them.
void read_ahead_release(std::vector<std::shared_ptr<host_listing>>& listings);
// Everything read ahead is forgotten, and what is being read will be thrown away.
void read_ahead_drop();
