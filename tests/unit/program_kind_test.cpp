/*
 * Checks how a file is judged before it is run: program_kind_of tells host, DOS and Windows
 * programs from things that are no program, port_kind_of finds the port a path or MUVO_PORT stands
 * for, and port_setting_error words the complaint about a bad MUVO_PORT. The first test writes
 * real files into a temporary tree, while the other two pass only strings and the environment.
 * MUVO_PORT belongs to the whole process, so those two set or unset it before each call and unset
 * it at the end.
 */
#include "platform/program_kind.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/unit/support/temp_drives.h"

namespace {

// An MZ header of 64 bytes with the relocation offset at 0x18 and the new header offset at 0x3C,
// followed by `tail` (the new header, when the offset points at it).
std::string mz(uint16_t reloc, uint32_t new_header, const std::string& tail) {
    // The header is exactly 0x40 bytes, so `tail` starts at offset 0x40 and a new_header of 0x40
    // points at it.
    std::string h(0x40, '\0');
    h[0] = 'M', h[1] = 'Z';
    h[0x18] = static_cast<char>(reloc & 0xFF), h[0x19] = static_cast<char>(reloc >> 8);
    // Lowest byte first, as in the file format: 0x10000 is stored as 00 00 01 00.
    for (int i = 0; i < 4; ++i) h[0x3C + i] = static_cast<char>((new_header >> (8 * i)) & 0xFF);
    return h + tail;
}

// The name can overrule the contents: GAME.CON starts with #! and is executable, yet is no
// program, because of what it is called.
TEST(program_kind, told_from_name_and_first_bytes) {
    struct kind_case {
        const char* name;
        // Kept with its length because headers contain zero bytes: std::string("PE\0\0", 4) holds
        // all four, where a plain literal would end at the first zero.
        std::string bytes;
        // The execute bit does not decide alone: the DOS and Windows cases are recognised with
        // 0644, while "notes" has 0755 and is still no program.
        mode_t mode;
        program_kind expected;
    } cases[] = {
        {"eduke32",
         std::string("\x7f"
                     "ELF\x02\x01\x01",
                     7),
         0755, program_kind::host},
        {"tool.sh", "#!/bin/sh\necho hi\n", 0755, program_kind::host},
        {"GAME.EXE", mz(0x40, 0x10000, ""), 0644, program_kind::dos},  // 0x3C points past the end
        {"WIN.EXE", mz(0x40, 0x40, std::string("PE\0\0", 4)), 0644, program_kind::windows},
        {"WIN16.EXE", mz(0x40, 0x40, "NE\x05\x0a"), 0644, program_kind::windows},
        {"OLDDOS.EXE", mz(0x1C, 0x40, "NE\x05\x0a"), 0644, program_kind::dos},  // NE only with 0x18 >= 0x40
        {"DUKE3D.EXE", mz(0x40, 0x40, "LE\0\0"), 0644, program_kind::dos},
        {"ZMSTYLE.EXE", "ZM" + mz(0x1C, 0, "").substr(2), 0644, program_kind::dos},
        {"EDIT.COM", "\xe9\x10\x00 any bytes", 0644, program_kind::dos},
        {"GO.BAT", "@echo off\r\n", 0644, program_kind::dos},
        {"GAME.CON", "#!/bin/sh\ntouch PWNED\n", 0755, program_kind::not_program},
        {"MYMAP.MAP", mz(0x40, 0x10000, ""), 0755, program_kind::not_program},
        {"DUKE3D.GRP",
         std::string("\x7f"
                     "ELF",
                     4),
         0755, program_kind::not_program},
        {"notes", "just text\n", 0755, program_kind::not_program},
        {"empty", "", 0755, program_kind::not_program},
    };
    temp_tree tree;
    for (const kind_case& c : cases) {
        std::string host = tree.write(c.name, c.bytes);
        ::chmod(host.c_str(), c.mode);
        EXPECT_EQ(program_kind_of(host), c.expected) << c.name;
    }
    // A program's name is not enough: a directory, a missing file and an empty path give
    // not_program as well.
    tree.mkdir("DIR.EXE");
    EXPECT_EQ(program_kind_of(tree.host("DIR.EXE")), program_kind::not_program);
    EXPECT_EQ(program_kind_of(tree.host("MISSING.EXE")), program_kind::not_program);
    EXPECT_EQ(program_kind_of(""), program_kind::not_program);
}

// Case is ignored and a suffix such as -OSD is allowed. In org.zdoom.Raze the part after the last
// dot counts, but tool.raze has a single dot, so its name is "tool" and no port.
TEST(program_kind, ports_by_base_name_or_setting) {
    struct port_case {
        const char* path;
        const char* setting;  // MUVO_PORT, null: unset
        // Picks which ports may match: "raze,mapster32" gives raze for the game and mapster32 for
        // the editor, and "mapster32" alone gives the game none.
        bool editor;
        port_kind expected;
    } cases[] = {
        {"/usr/games/eduke32", nullptr, false, port_kind::eduke32},
        {"/opt/EDuke32-OSD", nullptr, false, port_kind::eduke32},
        {"/usr/bin/raze", nullptr, false, port_kind::raze},
        {"/usr/games/mapster32", nullptr, true, port_kind::mapster32},
        {"/usr/bin/duke", nullptr, false, port_kind::none},
        {"/usr/bin/duke", "raze,mapster32", false, port_kind::raze},
        {"/usr/bin/editor", "raze,mapster32", true, port_kind::mapster32},
        {"/usr/bin/duke", "mapster32", false, port_kind::none},
        {"/usr/bin/editor", "EDuke32", true, port_kind::none},
        {"/usr/bin/duke", "EDuke32", false, port_kind::eduke32},
        // Flatpak exports are named by application id; one dot is an extension.
        {"/var/lib/flatpak/exports/bin/org.zdoom.Raze", nullptr, false, port_kind::raze},
        {"/home/me/.local/share/flatpak/exports/bin/org.eduke32.Mapster32", nullptr, true, port_kind::mapster32},
        {"/usr/games/eduke32.sh", nullptr, false, port_kind::eduke32},
        {"/usr/bin/tool.raze", nullptr, false, port_kind::none},
        {"/usr/bin/org.example.Game", nullptr, false, port_kind::none},
    };
    for (const port_case& c : cases) {
        if (c.setting)
            ::setenv("MUVO_PORT", c.setting, 1);
        else
            ::unsetenv("MUVO_PORT");
        EXPECT_EQ(port_kind_of(c.path, c.editor), c.expected) << c.path << " " << (c.setting ? c.setting : "");
    }
    ::unsetenv("MUVO_PORT");
}

TEST(program_kind, a_port_setting_naming_no_port_is_told) {
    const struct {
        const char* setting;
        // Just the offending word is quoted. An empty setting is accepted, but an empty word
        // between commas is not, and shows as two blanks after the colon.
        const char* error;  // "" none
    } cases[] = {
        {nullptr, ""},
        {"", ""},
        {"raze,mapster32", ""},
        {"EDuke32", ""},
        {"razee", "MUVO_PORT names no port: razee (eduke32, raze, mapster32)"},
        {"raze,,mapster32", "MUVO_PORT names no port:  (eduke32, raze, mapster32)"},
        {"raze,duke3d", "MUVO_PORT names no port: duke3d (eduke32, raze, mapster32)"},
    };
    for (const auto& c : cases) {
        if (c.setting)
            ::setenv("MUVO_PORT", c.setting, 1);
        else
            ::unsetenv("MUVO_PORT");
        EXPECT_EQ(port_setting_error(), c.error) << (c.setting ? c.setting : "(unset)");
    }
    ::unsetenv("MUVO_PORT");
}

}  // namespace
