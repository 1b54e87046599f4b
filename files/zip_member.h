#pragma once
// Takes one member out of a ZIP package into memory, without unpacking anything on disk: the
// preview reads the first map of a package this way.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Finds the first member (in central directory order) whose name ends in `ext` (".MAP", any case)
// in the ZIP at a DOS path and puts at most `limit` bytes of its contents into `bytes`, its stored
// name into `name`. Stored and deflated members are read. False with the reason otherwise.
bool zip_first_member(const char* dos_path, const char* ext, size_t limit, std::vector<uint8_t>& bytes,
                      std::string& name, std::string& reason);
