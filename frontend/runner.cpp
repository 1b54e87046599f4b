#include "frontend/runner.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "forms/w_lib.h"
#include "forms/window.h"
#include "frontend/settings.h"
#include "frontend/settings_save.h"
#include "frontend/startup_paths.h"
#include "platform/dos_exec.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/pc_colours.h"
#include "platform/program_kind.h"
#include "screen/ega43.h"
#include "screen/getch.h"
#include "screen/keynames.h"
#include "screen/screen.h"
#include "screen/wgetput.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=RUNNER";

uint8_t* last_dos_screen = nullptr;

namespace {

// Places the cursor and colours of an ANSI driver, if one is loaded, where our screen has them.
const char ansi_format[] = "\x1b[3;1H\x1b[0;%i;%i%sm";

constexpr int bottom_width = 78;

// The line after a run at the bottom; a longer one (a refusal naming a path) wraps onto the rows
// above, so the last of it stays on the bottom row.
void show_bottom_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void show_bottom_line(const char* format, ...) {
    char text[400];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    const std::vector<std::string> lines = wrap_lines(text, bottom_width);
    int row = 25 - static_cast<int>(lines.size());
    for (const std::string& line : lines) put_string_at(0, row++, line.c_str());
}

void back_to_program_dir() { change_to_dir(program_path); }

// The system's message for an error number, in the words DOS uses where they differ.
const char* error_text(int error) {
    switch (error) {
    case E2BIG: return "Arg list too big";
    case ENOMEM: return "Not enough memory";
    case ENOEXEC: return "Exec format error";
    default: return std::strerror(error);
    }
}

}  // namespace

int run_through_interpreter(const char* command, int* exit_status) { return dos_run_command(command, exit_status); }

namespace {

// A key as the US keyboard's BIOS gives it: a typed character with its key's scan code.
uint16_t bios_key_word(key_code key) {
    if (key > 0xFF) return key;
    const uint8_t ch = static_cast<uint8_t>(key);
    return bios_word(scan_code_of_char(ch), ch);
}

}  // namespace

void stuff_keys(const char* text) {
    if (text == nullptr) return;
    const char* p = text;
    while (*p) {
        if (*p == ' ') {
            ++p;
        } else if (*p == '"' || *p == '\'') {
            const char quote = *p++;
            for (; *p && *p != quote; ++p) bios_store_key(bios_key_word(static_cast<unsigned char>(*p)));
            if (*p == quote) ++p;
        } else {
            // A word of any length is looked up whole: a long one names no key and is skipped.
            const char* end = p;
            while (*end && *end != ' ') ++end;
            std::string word(p, end);
            p = end;
            const key_code key = key_from_name(word.c_str());
            if (key != 0) bios_store_key(bios_key_word(key));
        }
    }
}

void run_program(const char* start_path, const char* program, const char* arguments, int pause_mode, const char* stuff,
                 attribute colour, const char* note) {
    command_record r = command_for(program ? program : "");
    r.words.push_back(typed_word(arguments ? arguments : ""));
    r.start_dir = start_path ? start_path : "";
    run_program(r, pause_mode, stuff, colour, note);
}

void run_program(const command_record& record, int pause_mode, const char* stuff, attribute colour, const char* note) {
    const char* start_path = record.start_dir.c_str();

    // A save that failed leaves the flag set, so the next run and the exit try again.
    if (settings_changed && save_settings() == 0) settings_changed = false;
    if (start_path != nullptr && start_path[0] != '\0') change_to_dir(start_path);

    // The whole screen is kept, so a full-screen dialog that runs a program gets all its cells back.
    const int rows_before = screen_rows(), columns_before = screen_columns();
    open_window(0, 0, columns_before, rows_before, nullptr, save_under, 0, colour, colour);

    char ansi[32];
    std::snprintf(ansi, sizeof ansi, ansi_format, 30 + pc_ansi_colour[colour & 7],
                  40 + pc_ansi_colour[(colour >> 4) & 7], (colour & 0x08) ? ";1" : "");
    dos_console_write(ansi);

    show_cursor(1);
    set_attr(colour);
    clear_screen();
    // The command line as the program gets it; the text grows with the command (the
    // interpreter's limit is checked when it runs).
    const std::string command = record.dos_text();
    put_string_at(0, 0, command.c_str());
    if (note != nullptr && note[0] != '\0') put_string_at(0, 1, note);
    place_cursor(0, 2);

    if (system_settings.Pause_before && get_key() == key_esc) {
        back_to_program_dir();
        close_window();
        return;
    }

    if (stuff != nullptr && stuff[0] != '\0') stuff_keys(stuff);

    // No program named: DOS would take the first argument for it (a CON file, a map).
    int status = 0;
    const bool named = !record.program.empty();
    // A port setting that names no port would start a host program with switches it cannot take.
    const std::string port_error =
        named && record.kind == program_kind::host && !record.has_typed() ? port_setting_error() : "";
    const int result = named && port_error.empty() ? dos_run_record(record, &status) : -1;
    const int error = errno;
    const char* refusal = !named ? "Bad command or file name"
        : !port_error.empty()    ? port_error.c_str()
                                 : dos_run_refusal();

    if (last_dos_screen == nullptr) last_dos_screen = static_cast<uint8_t*>(std::malloc(last_dos_screen_bytes));
    if (last_dos_screen != nullptr) save_rect(0, 0, 80, 25, last_dos_screen);

    set_attr(colour);
    if (result != 0) {
        // Keys stuffed for a program that never started must not reach the front end instead.
        while (poll_key() != 0) {}
        show_bottom_line(" Run failed due to: %s", refusal[0] ? refusal : error_text(error));
        get_key();
    } else if (status != 0 && pause_mode != pause_no) {
        show_bottom_line(" Program ended with exit code %i", status);
        get_key();
    } else if (pause_mode == pause_always) {
        get_key();
    }

    back_to_program_dir();
    lines_25();
    set_screen_rows(rows_before);
    set_screen_columns(columns_before);
    close_window();
}

void show_last_dos_screen() {
    if (last_dos_screen == nullptr) return;
    const attribute menu = system_settings.Colors[color_menu];
    open_window(0, 0, 80, 25, nullptr, save_under, 0, menu, menu);
    restore_rect(0, 0, 80, 25, last_dos_screen);
    get_key();
    close_window();
}
