// Terminal key input to BIOS keyboard words.
#include "platform/key_decoder.h"

#include <cstdio>

#include "platform/cp437.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.00P_N=KEY_DECODER";

// From ncurses' terminfo interface; term.h itself is not included here because its capability
// macros (tab, lines, ...) clash with ordinary names.
extern "C" char* tigetstr(const char* capname);

namespace {

constexpr char esc = 0x1B;

// US layout: the scan code of each key and the two characters it types.
struct layout_key {
    uint8_t scan;
    char plain, shifted;
};
constexpr layout_key us_layout[] = {
    {0x02, '1', '!'},  {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},  {0x07, '6', '^'},
    {0x08, '7', '&'},  {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'}, {0x0C, '-', '_'},  {0x0D, '=', '+'},
    {0x10, 'q', 'Q'},  {0x11, 'w', 'W'}, {0x12, 'e', 'E'}, {0x13, 'r', 'R'}, {0x14, 't', 'T'},  {0x15, 'y', 'Y'},
    {0x16, 'u', 'U'},  {0x17, 'i', 'I'}, {0x18, 'o', 'O'}, {0x19, 'p', 'P'}, {0x1A, '[', '{'},  {0x1B, ']', '}'},
    {0x1E, 'a', 'A'},  {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'},  {0x23, 'h', 'H'},
    {0x24, 'j', 'J'},  {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'}, {0x29, '`', '~'},
    {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'}, {0x2F, 'v', 'V'},  {0x30, 'b', 'B'},
    {0x31, 'n', 'N'},  {0x32, 'm', 'M'}, {0x33, ',', '<'}, {0x34, '.', '>'}, {0x35, '/', '?'},  {0x39, ' ', ' '},
};

// Turns us_layout round at compile time, so that both characters of a key lead to its scan code:
// '1' and '!' both give 0x02. Characters the layout lacks, control codes among them, stay 0.
struct ascii_scan_table {
    uint8_t scan[128] = {};
    constexpr ascii_scan_table() {
        for (const layout_key& k : us_layout) {
            scan[static_cast<unsigned char>(k.plain)] = k.scan;
            scan[static_cast<unsigned char>(k.shifted)] = k.scan;
        }
    }
};
constexpr ascii_scan_table ascii_scans;

// The table ends at 127; code page 437's upper half has no key on the US layout and gets 0.
uint8_t ascii_scan(uint8_t c) { return c < 128 ? ascii_scans.scan[c] : 0; }

uint16_t word(uint8_t scan, uint8_t ch) { return static_cast<uint16_t>(scan << 8 | ch); }

// The named keys of the PC keyboard: plain, Shift, Ctrl and Alt words (0: no such key).
struct named_row {
    uint16_t plain, shift, ctrl, alt;
};

// The rows stand in the order of term_key from up to f12, and the distance from up is the index. A
// key added or moved in only one of the two places shifts every later word.
const named_row& named(term_key key) {
    static const named_row none{0, 0, 0, 0};
    static const named_row rows[] = {
        /* up */ {key_up, key_up, key_ctrl_up, key_alt_up},
        /* down */ {key_down, key_down, key_ctrl_down, key_alt_down},
        /* left */ {key_left, key_left, key_ctrl_left, key_alt_left},
        /* right */ {key_right, key_right, key_ctrl_right, key_alt_right},
        /* home */ {key_home, key_home, key_ctrl_home, key_alt_home},
        /* end */ {key_end, key_end, key_ctrl_end, key_alt_end},
        /* page_up */ {key_pgup, key_pgup, key_ctrl_pgup, key_alt_pgup},
        /* page_down */ {key_pgdn, key_pgdn, key_ctrl_pgdn, key_alt_pgdn},
        /* insert */ {key_ins, key_ins, key_ctrl_ins, key_alt_ins},
        /* del */ {key_del, key_del, key_ctrl_del, key_alt_del},
        /* center */ {key_center, key_center, key_ctrl_center, 0},
        /* tab */ {bios_word(scan_tab, key_tab), key_shift_tab, key_ctrl_tab, key_alt_tab},
        /* enter */
        {bios_word(scan_enter, key_enter), bios_word(scan_enter, key_enter), bios_word(scan_enter, key_ctrl_enter),
         key_alt_enter},
        /* keypad_enter */
        {bios_word(scan_keypad, key_enter), bios_word(scan_keypad, key_enter), bios_word(scan_keypad, key_ctrl_enter),
         key_alt_keypad_enter},
        /* backspace */
        {bios_word(scan_backspace, key_backspace), bios_word(scan_backspace, key_backspace),
         bios_word(scan_backspace, key_ctrl_backspace), key_alt_backspace},
        /* escape */
        {bios_word(scan_esc, key_esc), bios_word(scan_esc, key_esc), bios_word(scan_esc, key_esc), key_alt_esc},
        /* f1-f10 */ {key_f1, key_shift_f1, key_ctrl_f1, key_alt_f1},
        {key_f2, key_shift_f2, key_ctrl_f2, key_alt_f2},
        {key_f3, key_shift_f3, key_ctrl_f3, key_alt_f3},
        {key_f4, key_shift_f4, key_ctrl_f4, key_alt_f4},
        {key_f5, key_shift_f5, key_ctrl_f5, key_alt_f5},
        {key_f6, key_shift_f6, key_ctrl_f6, key_alt_f6},
        {key_f7, key_shift_f7, key_ctrl_f7, key_alt_f7},
        {key_f8, key_shift_f8, key_ctrl_f8, key_alt_f8},
        {key_f9, key_shift_f9, key_ctrl_f9, key_alt_f9},
        {key_f10, key_shift_f10, key_ctrl_f10, key_alt_f10},
        /* f11, f12 */ {key_f11, key_shift_f11, key_ctrl_f11, key_alt_f11},
        {key_f12, key_shift_f12, key_ctrl_f12, key_alt_f12},
    };
    // Keys before up give a negative index and keys past f12 one beyond the rows; both get the row
    // of zeros, which means no BIOS word.
    int index = static_cast<int>(key) - static_cast<int>(term_key::up);
    if (index < 0 || index >= static_cast<int>(sizeof rows / sizeof rows[0])) return none;
    return rows[index];
}

// Gives the BIOS word for a character with its modifiers. Alt is looked at first and always
// returns, so Ctrl has no effect beside it. Ctrl returns only for characters it has a code for;
// the others go on to the plain case at the end.
uint16_t character_word(uint8_t ch, uint8_t mods) {
    if (mods & mod_alt) {
        uint8_t c = ch;
        // Alt with a control code goes back to the letter: ESC and 0x01 become 'a', scan code
        // 0x1E, word 0x1E00.
        if (c >= 1 && c <= 26) c = static_cast<uint8_t>('a' + c - 1);
        if (c == ' ') return bios_word(scan_space, key_space);
        uint8_t scan = ascii_scan(c);
        // Alt on the digit row does not use the keys' own scan codes but a run from 0x78: '1'
        // gives 0x02 - 0x02 + 0x78, so 0x7800, and '=' gives 0x0D - 0x02 + 0x78, so 0x8300.
        if (scan >= 0x02 && scan <= 0x0D)
            return word(static_cast<uint8_t>(scan - 0x02 + (key_alt_1 >> 8)), 0);  // digit row
        if (scan) return word(scan, 0);
        // An ASCII code without a key on the layout yields 0, no key.
        if (ch < 0x80) return 0;
        return word(0, ch);  // a national character: the BIOS has no Alt form, type it
    }
    if (mods & mod_ctrl) {
        switch (ch) {
        case '@':
        case '2': return key_ctrl_at;
        case ' ': return bios_word(scan_space, key_space);
        case '[': return 0x1A1B;
        case '\\': return 0x2B1C;
        case ']': return 0x1B1D;
        case '^':
        case '6': return 0x071E;
        case '_':
        case '-': return 0x0C1F;
        }
        // The low five bits of a letter are its control code in either case: 'c' and 'C' both give
        // 3, with scan code 0x2E the word 0x2E03.
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))
            return word(ascii_scan(ch), static_cast<uint8_t>(ch & 0x1F));
    }
    if (ch == 0) return key_ctrl_at;  // Ctrl-@ / Ctrl-Space as the terminal sends it
    // Shift needs no handling, since the character already shows it: 'A' gives 0x1E41. Characters
    // from 128 up get scan code 0.
    return word(scan_code_of_char(ch), ch);
}

key_event make(term_key key, uint8_t mods = 0, uint8_t ch = 0) {
    key_event e;
    e.key = key;
    e.mods = mods;
    e.ch = ch;
    return e;
}

// A character code point (from modifyOtherKeys or CSI u) as a key.
key_event code_point_key(long cp, uint8_t mods) {
    // Codes that belong to a named key must become that key, or their modifiers would miss the row
    // in named(): 13 with Ctrl has to end as 0x1C0A, not as a character.
    switch (cp) {
    case 8:
    case 127: return make(term_key::backspace, mods);
    case 9: return make(term_key::tab, mods);
    case 13: return make(term_key::enter, mods);
    case 27: return make(term_key::escape, mods);
    }
    // Turns away a missing number (-1) and the value numbers() puts in place of one that is too
    // large.
    if (cp < 0 || cp > 0x10FFFF) return {};
    int byte = unicode_to_cp437(static_cast<uint32_t>(cp));
    // A character code page 437 lacks gives no key.
    if (byte < 0) return {};
    return make(term_key::character, mods, static_cast<uint8_t>(byte));
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
uint8_t modifiers(long m) {
    // Covers both a missing parameter (-1) and 1, which says no modifier. Otherwise 5 leaves bits
    // 4, Ctrl, and 10 leaves bits 9, Shift with Meta, which counts as Alt.
    if (m <= 1) return 0;
    long bits = m - 1;
    uint8_t mods = 0;
    if (bits & 1) mods |= mod_shift;
    if (bits & (2 | 8)) mods |= mod_alt;
    if (bits & 4) mods |= mod_ctrl;
    return mods;
}

// The VT220 numbers of CSI n ~ (and rxvt's CSI n ^ / $ / @).
key_event tilde_key(long n, uint8_t mods) {
    // The function key numbers have gaps at 16, 22, 27 and 30, so each unbroken run counts from
    // its own first key: 20 is f6 + 3, F9. This needs f1 to f12 to be consecutive in term_key.
    switch (n) {
    case 1:
    case 7: return make(term_key::home, mods);
    case 2: return make(term_key::insert, mods);
    case 3: return make(term_key::del, mods);
    case 4:
    case 8: return make(term_key::end, mods);
    case 5: return make(term_key::page_up, mods);
    case 6: return make(term_key::page_down, mods);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return make(static_cast<term_key>(static_cast<int>(term_key::f1) + n - 11), mods);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return make(static_cast<term_key>(static_cast<int>(term_key::f6) + n - 17), mods);
    case 23: return make(term_key::f11, mods);
    case 24: return make(term_key::f12, mods);
    // F13-F20 of the Linux console and VT220 are the shifted F1-F8.
    case 25:
    // Shift is added to whatever modifiers came along: 26 is F2 with Shift, and 33 below is f5 +
    // 2, F7 with Shift.
    case 26: return make(static_cast<term_key>(static_cast<int>(term_key::f1) + n - 25), mods | mod_shift);
    case 28:
    case 29: return make(static_cast<term_key>(static_cast<int>(term_key::f3) + n - 28), mods | mod_shift);
    case 31:
    case 32:
    case 33:
    case 34: return make(static_cast<term_key>(static_cast<int>(term_key::f5) + n - 31), mods | mod_shift);
    }
    return {};
}

// Final letters that mean the same after ESC [ and ESC O; interpret() makes the exceptions.
term_key letter_key(char final) {
    switch (final) {
    case 'A': return term_key::up;
    case 'B': return term_key::down;
    case 'C': return term_key::right;
    case 'D': return term_key::left;
    case 'H': return term_key::home;
    case 'F': return term_key::end;
    case 'E':
    case 'G': return term_key::center;
    case 'P': return term_key::f1;
    case 'Q': return term_key::f2;
    case 'R': return term_key::f3;
    case 'S': return term_key::f4;
    }
    return term_key::none;
}

// Parameters of a sequence: numbers split at ';' (sub-parameters after ':' ignored), -1 when empty.
std::vector<long> numbers(const std::string& text) {
    std::vector<long> out;
    long value = -1;
    bool sub = false;
    for (char c : text) {
        if (c == ';') {
            out.push_back(value);
            value = -1;
            sub = false;
        } else if (c == ':') {
            sub = true;
        } else if (c >= '0' && c <= '9' && !sub) {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            // Holds the value just above the last Unicode code point, so a long run of digits
            // cannot overflow and still counts as invalid afterwards.
            if (value > 0x10FFFF) value = 0x10FFFF + 1;
        }
    }
    out.push_back(value);
    return out;
}

// Gives a complete sequence its meaning: params is what stood between the introducer and the final
// character, csi tells ESC [ from ESC O. An empty event means the sequence is known to be over but
// names no key.
key_event interpret(const std::string& params, char final, bool csi) {
    if (!params.empty() && (params[0] == '<' || params[0] == '=' || params[0] == '>' || params[0] == '?'))
        return {};  // reports and mouse events, not keys
    std::vector<long> p = numbers(params);
    long p0 = p[0];
    long p1 = p.size() > 1 ? p[1] : -1;
    if (!csi) {
        // After ESC O the modifier is the last parameter, whether it stands alone or second: both
        // ESC O 5 P and ESC O 1;5 P are Ctrl-F1.
        uint8_t mods = modifiers(p.back());
        // 'G' is taken out here, so after ESC O it gives no key, while ESC [ G is the centre key.
        if (term_key k = letter_key(final); k != term_key::none && final != 'G') return make(k, mods);
        switch (final) {
        // The lower-case letters mean Ctrl after ESC O but Shift after ESC [, so the two switches
        // must stay apart.
        case 'a': return make(term_key::up, mods | mod_ctrl);  // rxvt
        case 'b': return make(term_key::down, mods | mod_ctrl);
        case 'c': return make(term_key::right, mods | mod_ctrl);
        case 'd': return make(term_key::left, mods | mod_ctrl);
        case 'M': return make(term_key::keypad_enter, mods);
        case 'X': return make(term_key::character, mods, '=');
        }
        // The keypad in application mode: the letters j to y match the sixteen characters of the
        // string one by one, so 'j' is '*', 'p' is '0' and 'y' is '9'.
        if (final >= 'j' && final <= 'y')
            return make(term_key::character, mods, static_cast<uint8_t>("*+,-./0123456789"[final - 'j']));
        return {};
    }
    // An old form puts the modifier in the only parameter (CSI 5 A).
    uint8_t mods = modifiers(p.size() > 1 ? p1 : p0);
    switch (final) {
    case '~':
        // modifyOtherKeys sends 27, the modifier and the code point: CSI 27;5;9~ is Ctrl with code
        // 9, Ctrl-Tab. It has to be caught before tilde_key(), which knows no 27.
        if (p0 == 27 && p.size() >= 3) return code_point_key(p[2], modifiers(p1));
        return tilde_key(p0, modifiers(p1));
    case '^': return tilde_key(p0, mod_ctrl);  // rxvt
    case '$': return tilde_key(p0, mod_shift);
    case '@': return p0 < 0 ? key_event{} : tilde_key(p0, mod_ctrl | mod_shift);
    // This final is the back-tab itself, so Shift is set even when no parameter says so.
    case 'Z': return make(term_key::tab, mods | mod_shift);
    case 'a': return make(term_key::up, mod_shift);  // rxvt
    case 'b': return make(term_key::down, mod_shift);
    case 'c': return make(term_key::right, mod_shift);
    case 'd': return make(term_key::left, mod_shift);
    // CSI 97;5u is 'a' with Ctrl and ends as the word 0x1E01.
    case 'u': return code_point_key(p0, modifiers(p1));
    }
    if (term_key k = letter_key(final); k != term_key::none) return make(k, mods);
    return {};
}

// The button byte both protocols share: 0-2 buttons, 3 none, +4 Shift, +8 Meta, +16 Ctrl,
// +32 motion, +64 wheel, +128 the extra buttons.
key_event mouse_event(long b, long column, long row, bool release) {
    // Takes columns and rows counted from 0; a missing number arrives negative and cancels the
    // event.
    if (b < 0 || b > 255 || column < 0 || row < 0) return {};
    key_event e;
    e.key = term_key::mouse;
    e.mods = static_cast<uint8_t>(((b & 4) ? mod_shift : 0) | ((b & 8) ? mod_alt : 0) | ((b & 16) ? mod_ctrl : 0));
    mouse_input& m = e.mouse;
    // Far beyond any screen; kept in range so nobody overflows on it.
    m.column = static_cast<int>(column > 9999 ? 9999 : column);
    m.row = static_cast<int>(row > 9999 ? 9999 : row);
    const int button = static_cast<int>(b & 3);
    m.button = static_cast<uint8_t>(button);
    if (b & 128) return {};  // buttons 8-11: nothing here uses them
    if (b & 64) {
        // 64 is wheel up and 65 wheel down; 66 and 67 are the sideways wheel. A wheel has no
        // release, so one reported as such is dropped.
        if (button > 1 || release) return {};  // sideways wheel
        m.action = button == 0 ? mouse_action::wheel_up : mouse_action::wheel_down;
        return e;
    }
    // Motion is tested before release because button 3 means something else with it: 35 is a move
    // with no button held, 3 alone a release. In that release the button stays unknown and
    // m.button is 3; SGR reports name the button and pass release instead.
    if (b & 32)
        m.action = button == 3 ? mouse_action::move : mouse_action::drag;
    else if (release || button == 3)
        m.action = mouse_action::release;
    else
        m.action = mouse_action::press;
    return e;
}

key_event sgr_mouse(const std::string& params, bool release) {
    // Skips the '<' that parse_sequence() has already seen: "<0;10;5" becomes 0, 10, 5.
    std::vector<long> p = numbers(params.substr(1));
    if (p.size() != 3) return {};
    return sgr_mouse_event(p[0], p[1], p[2], release);
}

}  // namespace

// SGR coordinates start at 1, those of the event at 0.
key_event sgr_mouse_event(long b, long x, long y, bool release) {
    if (x < 1 || y < 1) return {};
    return mouse_event(b, x - 1, y - 1, release);
}

// Each byte is sent with 32 added and the coordinates start at 1: the bytes 32, 33, 33 are a press
// of button 0 at column 0, row 0. The checks keep the differences from going negative.
key_event x10_mouse_event(uint8_t b, uint8_t x, uint8_t y) {
    if (b < 32 || x < 33 || y < 33) return {};
    return mouse_event(b - 32, x - 33, y - 33, false);
}

uint8_t scan_code_of_char(uint8_t ch) {
    switch (ch) {
    case 8: return scan_backspace;
    case 9: return scan_tab;
    case 13: return scan_enter;
    case 27: return scan_esc;
    case 0x1C: return 0x2B;
    case 0x1D: return 0x1B;
    case 0x1E: return 0x07;
    case 0x1F: return 0x0C;
    }
    if (ch >= 1 && ch <= 26) return ascii_scan(static_cast<uint8_t>('a' + ch - 1));  // Ctrl and a letter
    return ascii_scan(ch);
}

// Characters are computed and all other keys looked up. 0 comes back where the BIOS has no such
// key.
uint16_t bios_key_of(key_event e) {
    if (e.key == term_key::character) return character_word(e.ch, e.mods);
    const named_row& row = named(e.key);
    // The BIOS gives Alt precedence over Ctrl, and Ctrl over Shift.
    if (e.mods & mod_alt) return row.alt;
    if (e.mods & mod_ctrl) return row.ctrl;
    if (e.mods & mod_shift) return row.shift;
    return row.plain;
}

// Remembers a key string of the terminal for parse(), which looks at these only when it meets an
// ESC.
void key_decoder::declare(const std::string& bytes, term_key key, uint8_t mods) {
    if (bytes.size() < 2 || bytes[0] != esc) return;  // single bytes are read the same everywhere
    // The first meaning wins: plain keys are declared before their modified forms.
    for (auto& d : declared_)
        if (d.first == bytes) return;
    declared_.emplace_back(bytes, make(key, mods));
}

// tigetstr() reads the current terminal's description, so curses or setupterm must have loaded one
// before. Since declare() keeps the first meaning, the order of the three passes below decides
// which key a shared string stands for.
void key_decoder::declare_terminfo_keys() {
    struct cap {
        const char* name;
        term_key key;
        uint8_t mods;
    };
    static const cap caps[] = {
        {"kcuu1", term_key::up, 0},
        {"kcud1", term_key::down, 0},
        {"kcub1", term_key::left, 0},
        {"kcuf1", term_key::right, 0},
        {"khome", term_key::home, 0},
        {"kend", term_key::end, 0},
        {"kpp", term_key::page_up, 0},
        {"knp", term_key::page_down, 0},
        {"kich1", term_key::insert, 0},
        {"kdch1", term_key::del, 0},
        {"kbeg", term_key::center, 0},
        {"kcbt", term_key::tab, mod_shift},
        {"kent", term_key::keypad_enter, 0},
        {"kri", term_key::up, mod_shift},
        {"kind", term_key::down, mod_shift},
        {"kLFT", term_key::left, mod_shift},
        {"kRIT", term_key::right, mod_shift},
        {"kHOM", term_key::home, mod_shift},
        {"kEND", term_key::end, mod_shift},
        {"kPRV", term_key::page_up, mod_shift},
        {"kNXT", term_key::page_down, mod_shift},
        {"kIC", term_key::insert, mod_shift},
        {"kDC", term_key::del, mod_shift},
    };
    // The keypad corner and centre strings (ka1 ... kc3, kb2) are left out: in application keypad
    // mode a terminal sends them for the digits when NumLock is on, and digits must stay digits.
    for (const cap& c : caps) {
        char* s = tigetstr(c.name);
        // tigetstr() gives null for a capability the terminal lacks and -1 for a name that is no
        // string capability; neither may be read as a string.
        if (s && s != reinterpret_cast<char*>(-1)) declare(s, c.key, c.mods);
    }
    // kf1-kf12 plain, then Shift, Ctrl, Ctrl-Shift (taken as Ctrl), Alt, Alt-Shift (as Alt).
    static const uint8_t bank_mods[] = {0, mod_shift, mod_ctrl, mod_ctrl | mod_shift, mod_alt, mod_alt | mod_shift};
    for (int n = 1; n <= 63; ++n) {
        char name[8];
        std::snprintf(name, sizeof name, "kf%d", n);
        char* s = tigetstr(name);
        if (!s || s == reinterpret_cast<char*>(-1)) continue;
        // Twelve keys to a bank: kf29 is bank 28 / 12 = 2, Ctrl, and key 28 % 12 = 4, so Ctrl-F5.
        // The last number, 63, falls into bank 5, the last entry of bank_mods.
        int bank = (n - 1) / 12;
        declare(s, static_cast<term_key>(static_cast<int>(term_key::f1) + (n - 1) % 12), bank_mods[bank]);
    }
    // ncurses' extended names: kUP5 is Ctrl-Up, kLFT3 Alt-Left, and so on.
    struct ext {
        const char* name;
        term_key key;
    };
    static const ext exts[] = {
        {"kUP", term_key::up},     {"kDN", term_key::down}, {"kLFT", term_key::left},    {"kRIT", term_key::right},
        {"kHOM", term_key::home},  {"kEND", term_key::end}, {"kPRV", term_key::page_up}, {"kNXT", term_key::page_down},
        {"kIC", term_key::insert}, {"kDC", term_key::del},
    };
    // The digit at the end of these names is xterm's modifier parameter, so modifiers() reads it
    // as it reads one in a sequence.
    for (const ext& e : exts)
        for (int m = 2; m <= 7; ++m) {
            char name[12];
            std::snprintf(name, sizeof name, "%s%d", e.name, m);
            char* s = tigetstr(name);
            if (s && s != reinterpret_cast<char*>(-1)) declare(s, e.key, modifiers(m));
        }
}

// Bytes stay in buffer_ until they form a whole key, so a sequence may be split over several calls
// at any point.
void key_decoder::feed(const char* data, size_t size, std::vector<key_event>& out) {
    buffer_.append(data, size);
    run(false, out);
}

// For the moment when no more bytes are coming: a waiting ESC becomes the Esc key and a half
// sequence is settled. With final set, every step takes at least one byte, so the buffer ends up
// empty.
void key_decoder::timeout(std::vector<key_event>& out) { run(true, out); }

// A step of length 0 asks for more bytes; one with a length but no key drops those bytes. Fed 'a'
// and ESC, it reports 'a' and keeps the ESC.
void key_decoder::run(bool final, std::vector<key_event>& out) {
    size_t at = 0;
    while (at < buffer_.size()) {
        step s = parse(at, final);
        if (s.length == 0) break;  // wait for the rest
        if (s.event.key != term_key::none) out.push_back(s.event);
        at += s.length;
    }
    // Erased once after the loop, as the offsets inside it count from the buffer's start.
    buffer_.erase(0, at);
}

// Tells whether the rest of the buffer is the beginning of a longer declared string, in which case
// it is too early to interpret it.
bool key_decoder::declared_prefix(size_t at) const {
    size_t rest = buffer_.size() - at;
    for (const auto& d : declared_)
        if (d.first.size() > rest && d.first.compare(0, rest, buffer_, at, rest) == 0) return true;
    return false;
}

// The longest declared string found at this place wins, whatever the order of declaring. Without a
// match it returns 0 and leaves *event alone.
size_t key_decoder::declared_match(size_t at, key_event* event) const {
    size_t best = 0;
    for (const auto& d : declared_)
        if (d.first.size() > best && buffer_.compare(at, d.first.size(), d.first) == 0) {
            best = d.first.size();
            *event = d.second;
        }
    return best;
}

key_decoder::step key_decoder::parse(size_t at, bool final) const {
    if (buffer_[at] != esc) return parse_plain(at, final);
    key_event declared;
    // The terminal's own strings go before the general rules, so they can give a sequence another
    // meaning.
    if (size_t n = declared_match(at, &declared)) return {n, declared};
    if (!final && declared_prefix(at)) return {};

    size_t size = buffer_.size();
    // A lone ESC may be the Esc key or the start of a sequence; only the timeout can tell.
    if (at + 1 == size) return final ? step{1, make(term_key::escape)} : step{};
    char next = buffer_[at + 1];
    if (next == '[' || next == 'O') return parse_sequence(at, final);
    if (next == esc) {
        // ESC ESC [ ... is Alt with a key (rxvt); two Esc presses otherwise.
        if (at + 2 == size) return final ? step{1, make(term_key::escape)} : step{};
        char third = buffer_[at + 2];
        // Only the first ESC is used up. The second is read again with what follows: ESC ESC x
        // gives Esc and then Alt-x.
        if (third != '[' && third != 'O') return {1, make(term_key::escape)};
        step inner = parse_sequence(at + 1, final);
        if (inner.length == 0) return {};
        if (inner.event.key == term_key::none || (inner.event.mods & mod_alt)) {
            // Length 2 shows that no sequence followed. Just the first ESC is taken, so the other
            // two bytes are read again as Alt-[ or Alt-O.
            if (inner.length == 2) return {1, make(term_key::escape)};  // ESC then Alt-[ / Alt-O
            return {inner.length + 1, {}};
        }
        // ESC ESC [ A becomes Alt-Up, and the length is 3 + 1 for the ESC in front.
        inner.event.mods |= mod_alt;
        return {inner.length + 1, inner.event};
    }
    // ESC with a key that came with it: Alt and that key.
    step inner = parse_plain(at + 1, final);
    // The character after ESC may be UTF-8 that has not arrived in full; then the ESC waits with
    // it.
    if (inner.length == 0) return {};
    if (inner.event.key != term_key::none) inner.event.mods |= mod_alt;
    return {inner.length + 1, inner.event};
}

// Reads one key that is no sequence: a control byte with a key of its own, an ASCII character or a
// UTF-8 character.
key_decoder::step key_decoder::parse_plain(size_t at, bool final) const {
    unsigned char b = static_cast<unsigned char>(buffer_[at]);
    switch (b) {
    // Terminals differ in which of the two bytes their Backspace key sends.
    case 0x7F:
    case 0x08: return {1, make(term_key::backspace)};
    case 0x09: return {1, make(term_key::tab)};
    case 0x0D: return {1, make(term_key::enter)};
    case 0x1B: return {1, make(term_key::escape)};
    }
    // Other control bytes stay characters: 3 goes through scan_code_of_char() and becomes Ctrl-C,
    // 0x2E03.
    if (b < 0x80) return {1, make(term_key::character, 0, b)};
    // UTF-8 text, mapped back to code page 437 where it has the character.
    size_t length = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    // Needed because the chain above lets 0xF8 and up fall through to 3.
    if (b >= 0xF8) length = 0;
    // Stray continuation bytes and the lead bytes 0xC0 and 0xC1 are dropped singly.
    if (length == 0) return {1, {}};
    // Keeps the lead byte's own bits, five, four or three; each further byte adds six. 0xC3 0xA9
    // gives 3 << 6 | 0x29, which is 0xE9.
    uint32_t cp = b & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (size_t i = 1; i < length; ++i) {
        if (at + i >= buffer_.size()) return final ? step{buffer_.size() - at, {}} : step{};
        unsigned char c = static_cast<unsigned char>(buffer_[at + i]);
        if ((c & 0xC0) != 0x80) return {i, {}};  // broken: drop what was read, go on at c
        cp = cp << 6 | (c & 0x3F);
    }
    int byte = unicode_to_cp437(cp);
    // Drops characters without a counterpart (negative) and also those mapped below 0x80, which
    // would pass for ASCII or control keys.
    if (byte < 0x80) return {length, {}};
    return {length, make(term_key::character, 0, static_cast<uint8_t>(byte))};
}

// start is the ESC, and the caller has made sure that '[' or 'O' follows. Lengths count from
// start.
key_decoder::step key_decoder::parse_sequence(size_t start, bool final) const {
    size_t size = buffer_.size();
    bool csi = buffer_[start + 1] == '[';
    // Half a sequence that stays half: ESC [ and ESC O alone were Alt-[ and Alt-O; anything
    // longer is dropped whole.
    auto unfinished = [&]() -> step {
        if (!final) return {};
        if (size - start == 2) return {2, make(term_key::character, mod_alt, static_cast<uint8_t>(buffer_[start + 1]))};
        return {size - start, {}};
    };
    size_t i = start + 2;
    if (i == size) return unfinished();
    // Has to come before the general scan, where the second '[' would count as a final character
    // and leave the letter behind as text.
    if (csi && buffer_[i] == '[') {  // Linux console F1-F5: ESC [ [ A .. E
        if (i + 1 == size) return unfinished();
        char c = buffer_[i + 1];
        if (c >= 'A' && c <= 'E')
            return {i + 2 - start, make(static_cast<term_key>(static_cast<int>(term_key::f1) + (c - 'A')))};
        return {i + 2 - start, {}};
    }
    size_t params_at = i;
    while (i < size && buffer_[i] >= 0x30 && buffer_[i] <= 0x3F) {
        // A limit, so that endless parameter bytes cannot keep the decoder waiting.
        if (i - params_at > 48) return {i - start, {}};  // nobody sends this for a key
        ++i;
    }
    if (i == size) return unfinished();
    std::string params = buffer_.substr(params_at, i - params_at);
    char c = buffer_[i];
    if (!csi) {
        // No final character, so it was Alt-O after all; length 2 leaves everything behind it to
        // be read again.
        if (c < 0x40 || c > 0x7E) return {2, make(term_key::character, mod_alt, 'O')};
        return {i + 1 - start, interpret(params, c, false)};
    }
    // '$' belongs to the intermediate characters the loop below skips, so it must be caught first:
    // CSI 3 $ is Shift-Del.
    if (c == '$' && !params.empty()) return {i + 1 - start, interpret(params, '$', true)};  // rxvt Shift
    while (c >= 0x20 && c <= 0x2F) {
        if (++i == size) return unfinished();
        c = buffer_[i];
    }
    // c is not used up, so an ESC that cuts a sequence short still starts its own.
    if (c < 0x40 || c > 0x7E) return {i - start, {}};  // broken off: drop it, read on at c
    size_t length = i + 1 - start;
    if (c == 'M' && params.empty()) {  // an X10 mouse report carries three raw bytes
        // The three bytes can have any value and would otherwise be read as typed keys. They count
        // as part of the sequence, six bytes in all, and are waited for.
        if (size - start < length + 3) return unfinished();
        return {length + 3,
                x10_mouse_event(static_cast<uint8_t>(buffer_[start + length]),
                                static_cast<uint8_t>(buffer_[start + length + 1]),
                                static_cast<uint8_t>(buffer_[start + length + 2]))};
    }
    // 'M' is a press or motion, 'm' a release. With empty params, params[0] is the terminating
    // NUL, so the test simply fails.
    if ((c == 'M' || c == 'm') && params[0] == '<') return {length, sgr_mouse(params, c == 'm')};
    return {length, interpret(params, c, true)};
}

// Treats bytes as complete input: the timeout right after feed() makes a trailing ESC the Esc key
// and leaves nothing for the next call. Bytes the decoder still held come first, and events
// without a BIOS word are left out.
std::vector<uint16_t> decode_bios_keys(key_decoder& decoder, const std::string& bytes) {
    std::vector<key_event> events;
    decoder.feed(bytes.data(), bytes.size(), events);
    decoder.timeout(events);
    std::vector<uint16_t> words;
    for (const key_event& e : events)
        if (uint16_t w = bios_key_of(e)) words.push_back(w);
    return words;
}
