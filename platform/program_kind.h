#pragma once
// What kind of program a host file is, told from its name and first bytes, before anything runs.
#include <string>

enum class program_kind {
    not_program,  // no file, no program, or a document of the game: never executed
    host,         // ELF or a "#!" script: run directly
    dos,          // MZ (not Windows), .COM, .BAT: run inside DOSBox
    windows,      // PE or NE: refused
};

// The kind of the host file `host_path` ("" or a missing file: not_program). A file whose extension
// names one of the game's data or text files is no program whatever its bytes and mode bits.
program_kind program_kind_of(const std::string& host_path);

// Whether a file name's extension names one of the game's data or text files.
bool is_document_name(const std::string& name);

// A regular file with an execute bit and no extension: what a host program looks like in a list.
bool host_executable(const std::string& host_path);

// The kind from a file name and its first bytes (at least 64 where the file has them), for tests.
program_kind program_kind_from(const std::string& name, const std::string& head, long long file_size);

// The source ports that take the game's switches in their own form.
enum class port_kind { none, eduke32, raze, mapster32 };

// The port a host program is, by its base name (eduke32*, raze*, mapster32*, case ignored), else by
// MUVO_PORT: a list of port names ("raze,mapster32"); a game port there applies to a game program,
// mapster32 to an editor. `editor` tells which the caller is starting.
port_kind port_kind_of(const std::string& host_path, bool editor);
// The port by base name alone (a Flatpak export by the last part of its application id,
// org.zdoom.Raze).
port_kind port_kind_by_name(const std::string& host_path);

// What is wrong with MUVO_PORT: "" when it is unset or names only known ports, else a message naming
// the first unknown one and the known ones.
std::string port_setting_error();
