/*
 * Feeds the bytes a terminal sends to key_decoder and compares what comes out with tables of
 * expected keys and mouse reports. Key tests go through codes, which reduces each BIOS word to the
 * value a dialog compares, and mouse tests go through mouse_events, which turns each event into a
 * short text. A decoder keeps an unfinished sequence between calls, so table rows get a new
 * decoder each, while the tests of split input call feed several times on one decoder and end the
 * wait with timeout. The terminfo test needs a terminal's entry loaded by setupterm before its key
 * strings can be looked up.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/key_decoder.h"

// ncurses' terminfo interface (term.h's capability macros would clash with ordinary names).
extern "C" int setupterm(const char* term, int fd, int* errret);
// Returns null when the entry lacks the capability and the pointer value -1 when the name is no
// string capability, so a caller has to rule out both before reading the string.
extern "C" char* tigetstr(const char* capname);

namespace {

// The key code a dialog sees for a BIOS word (the 0xE0 gray-key marker and scan of a character
// dropped).
uint16_t key_code(uint16_t word) {
    // The low byte is the character and the high byte the scan code. 0x1E61 gives 0x61 ('a'),
    // 0x8D00 and 0x48E0 have no character and give 0x8D00 and 0x4800, and keypad Enter, 0xE00D,
    // gives plain 13. The character 0xE0 itself cannot be told from the marker here.
    uint8_t ch = word & 0xFF;
    if (ch == 0 || ch == 0xE0) return word & 0xFF00;
    return ch;
}

// The decoder comes in by reference so that strings declared on it take part. The tables expect 27
// for a lone Esc and nothing for a sequence cut short, so decode_bios_keys also ends the wait for
// more bytes.
std::vector<uint16_t> codes(key_decoder& decoder, const std::string& bytes) {
    std::vector<uint16_t> out;
    for (uint16_t w : decode_bios_keys(decoder, bytes)) out.push_back(key_code(w));
    return out;
}

// Makes bytes readable in failure messages, with Esc as \E as terminfo sources write it. The loop
// variable is unsigned, so bytes from 0x80 up compare as large values and print as two hex digits.
std::string shown(const std::string& bytes) {
    std::string s;
    for (unsigned char c : bytes) {
        char buf[8];
        if (c == 0x1B)
            s += "\\E";
        else if (c < 0x20 || c >= 0x7F) {
            // Four characters and the closing zero fit the buffer, as an unsigned char never needs
            // more than two hex digits.
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            s += buf;
        } else
            s += static_cast<char>(c);
    }
    return s;
}

// The keys a terminfo entry declares and the key code each must give.
std::map<std::string, uint16_t> expected_caps() {
    // Shifted cursor keys have no BIOS code of their own, so kLFT expects the same 0x4B00 as
    // kcub1. In the names below, a final 5 means Ctrl and a final 3 means Alt.
    std::map<std::string, uint16_t> m = {
        {"kcuu1", 0x4800},
        {"kcud1", 0x5000},
        {"kcub1", 0x4B00},
        {"kcuf1", 0x4D00},
        {"khome", 0x4700},
        {"kend", 0x4F00},
        {"kpp", 0x4900},
        {"knp", 0x5100},
        {"kich1", 0x5200},
        {"kdch1", 0x5300},
        {"kcbt", 0x0F00},
        {"kent", 13},
        {"kri", 0x4800},
        {"kind", 0x5000},
        {"kLFT", 0x4B00},
        {"kRIT", 0x4D00},
        {"kHOM", 0x4700},
        {"kEND", 0x4F00},
        {"kPRV", 0x4900},
        {"kNXT", 0x5100},
        {"kIC", 0x5200},
        {"kDC", 0x5300},
        // Ctrl
        {"kUP5", 0x8D00},
        {"kDN5", 0x9100},
        {"kLFT5", 0x7300},
        {"kRIT5", 0x7400},
        {"kHOM5", 0x7700},
        {"kEND5", 0x7500},
        {"kPRV5", 0x8400},
        {"kNXT5", 0x7600},
        {"kIC5", 0x9200},
        {"kDC5", 0x9300},
        // Alt
        {"kUP3", 0x9800},
        {"kDN3", 0xA000},
        {"kLFT3", 0x9B00},
        {"kRIT3", 0x9D00},
        {"kHOM3", 0x9700},
        {"kEND3", 0x9F00},
        {"kPRV3", 0x9900},
        {"kNXT3", 0xA100},
        {"kIC3", 0xA200},
        {"kDC3", 0xA300},
    };
    // These are tables rather than a sum because the codes are not in one run: F1 to F10 are 0x3B
    // to 0x44, but F11 and F12 are 0x85 and 0x86. The other three rows break at the same place.
    const uint16_t plain[12] = {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00, 0x4000,
                                0x4100, 0x4200, 0x4300, 0x4400, 0x8500, 0x8600};
    const uint16_t shift[12] = {0x5400, 0x5500, 0x5600, 0x5700, 0x5800, 0x5900,
                                0x5A00, 0x5B00, 0x5C00, 0x5D00, 0x8700, 0x8800};
    const uint16_t ctrl[12] = {0x5E00, 0x5F00, 0x6000, 0x6100, 0x6200, 0x6300,
                               0x6400, 0x6500, 0x6600, 0x6700, 0x8900, 0x8A00};
    const uint16_t alt[12] = {0x6800, 0x6900, 0x6A00, 0x6B00, 0x6C00, 0x6D00,
                              0x6E00, 0x6F00, 0x7000, 0x7100, 0x8B00, 0x8C00};
    // Terminfo numbers modified function keys on from the plain ones, twelve to a group. For i = 0
    // this sets kf1 to 0x3B00, kf13 to 0x5400, kf25 to 0x5E00 and kf49 to 0x6800. The numbers kf37
    // to kf48 are left out and so not checked.
    for (int i = 0; i < 12; ++i) {
        m["kf" + std::to_string(i + 1)] = plain[i];
        m["kf" + std::to_string(i + 13)] = shift[i];
        m["kf" + std::to_string(i + 25)] = ctrl[i];
        m["kf" + std::to_string(i + 49)] = alt[i];
    }
    return m;
}

// Every key string of real terminfo entries, read through the declarations (as the terminal
// does) and with the generic reading alone (as when a terminal's entry is missing or wrong).
TEST(key_decoder, terminfo_key_strings_give_their_keys) {
    const char* terms[] = {"xterm-256color", "tmux-256color", "screen-256color", "linux"};
    // Strings whose generic reading is legitimately another key.
    const std::map<std::string, std::string> generic_differs = {{"linux", "kcbt"}};
    for (const char* term : terms) {
        int err = 0;
        // With an error variable given, setupterm returns on failure instead of printing a message
        // and ending the program, so a machine without the entry gets a named test failure.
        ASSERT_EQ(setupterm(term, 1, &err), 0) << "terminfo entry " << term << " missing";
        // A new decoder for each terminal keeps the strings declared for one entry from deciding
        // how the next entry's strings are read.
        key_decoder declared;
        declared.declare_terminfo_keys();
        int checked = 0;
        for (const auto& [cap, expected] : expected_caps()) {
            char* s = tigetstr(cap.c_str());
            // A terminal need not declare every key in the table, so absent ones are passed over
            // and only the rest are counted.
            if (!s || s == reinterpret_cast<char*>(-1)) continue;
            ++checked;
            std::string bytes = s;
            EXPECT_EQ(codes(declared, bytes), std::vector<uint16_t>{expected})
                << term << " " << cap << " = " << shown(bytes);
            // The Linux console sends Esc Tab for back tab. Without the declaration that reads as
            // Alt-Tab, 0xA500, so this one key is checked on the declared decoder only.
            auto d = generic_differs.find(term);
            if (d != generic_differs.end() && d->second == cap) continue;
            key_decoder generic;
            EXPECT_EQ(codes(generic, bytes), std::vector<uint16_t>{expected})
                << term << " " << cap << " = " << shown(bytes) << " (generic)";
        }
        // Without a lower limit, an entry in which no name was found would pass with nothing
        // compared.
        EXPECT_GE(checked, 20) << term;
    }
}

// One input and the key codes it must give, in order. An empty list means the bytes must give no
// key at all.
struct byte_case {
    const char* bytes;
    std::vector<uint16_t> keys;
};

// The decoders here have no declared strings, so these tables test the generic reading alone, and
// a sequence left open by one row cannot swallow the start of the next.
void check(const std::vector<byte_case>& cases) {
    for (const byte_case& c : cases) {
        key_decoder decoder;
        EXPECT_EQ(codes(decoder, c.bytes), c.keys) << shown(c.bytes);
    }
}

// The modifier parameter is 1 plus a sum of bits: Shift 1, Alt 2, Ctrl 4, Meta 8. So 5 is Ctrl, 6
// is Ctrl with Shift and 9 is Meta. Shift with an arrow falls back to the plain arrow. Two forms
// carry a character code: in "27;5;97~" the modifier comes before the code, in "97;5u" after it,
// and both are Ctrl-A, 1.
TEST(key_decoder, xterm_modifier_encodings) {
    check({
        {"\x1b[1;5A", {0x8D00}},
        {"\x1b[1;5B", {0x9100}},
        {"\x1b[1;5D", {0x7300}},
        {"\x1b[1;5C", {0x7400}},
        {"\x1b[1;5H", {0x7700}},
        {"\x1b[1;5F", {0x7500}},
        {"\x1b[5;5~", {0x8400}},
        {"\x1b[6;5~", {0x7600}},
        {"\x1b[2;5~", {0x9200}},
        {"\x1b[3;5~", {0x9300}},
        {"\x1b[1;2A", {0x4800}},
        {"\x1b[1;3A", {0x9800}},
        {"\x1b[1;6D", {0x7300}},  // Ctrl-Shift is Ctrl
        {"\x1b[1;9C", {0x9D00}},  // Meta is Alt
        {"\x1b[1;2P", {0x5400}},
        {"\x1b[1;5Q", {0x5F00}},
        {"\x1b[1;3R", {0x6A00}},
        {"\x1b[15;2~", {0x5800}},
        {"\x1b[18;3~", {0x6E00}},
        {"\x1b[21;3~", {0x7100}},
        {"\x1b[24;5~", {0x8A00}},
        {"\x1b[23;2~", {0x8700}},
        {"\x1b[Z", {0x0F00}},
        // modifyOtherKeys and CSI u
        {"\x1b[27;5;9~", {0x9400}},
        {"\x1b[27;2;9~", {0x0F00}},
        {"\x1b[27;5;13~", {10}},
        {"\x1b[27;3;120~", {0x2D00}},
        {"\x1b[27;5;97~", {1}},
        {"\x1b[27;3;49~", {0x7800}},
        {"\x1b[97;5u", {1}},
        {"\x1b[9;5u", {0x9400}},
        {"\x1b[27u", {27}},
        // SS3 with a modifier: old xterm and Konsole
        {"\x1bO2P", {0x5400}},
        {"\x1bO5A", {0x8D00}},
        {"\x1bO1;5D", {0x7300}},
    });
}

// In the rxvt forms a final ^ stands for Ctrl and a final $ for Shift, so "5^" is Ctrl-PgUp,
// 0x8400, and "23$" is Shift-F11, 0x8700. A second Esc in front of a whole sequence means Alt, as
// in Alt-Up, 0x9800. On the application keypad the low four bits of the final letter give the
// digit: 'u' is 0x75 and gives '5'.
TEST(key_decoder, other_terminals_forms) {
    check({
        // Linux console F1-F5 and keypad centre
        {"\x1b[[A", {0x3B00}},
        {"\x1b[[E", {0x3F00}},
        {"\x1b[G", {0x4C00}},
        // VT220 and old rxvt
        {"\x1b[11~", {0x3B00}},
        {"\x1b[14~", {0x3E00}},
        {"\x1b[7~", {0x4700}},
        {"\x1b[8~", {0x4F00}},
        {"\x1b[1~", {0x4700}},
        {"\x1b[4~", {0x4F00}},
        {"\x1b[a", {0x4800}},
        {"\x1bOd", {0x7300}},
        {"\x1bOc", {0x7400}},
        {"\x1b[5^", {0x8400}},
        {"\x1b[6^", {0x7600}},
        {"\x1b[7^", {0x7700}},
        {"\x1b[8^", {0x7500}},
        {"\x1b[11^", {0x5E00}},
        {"\x1b[23$", {0x8700}},
        {"\x1b[2$", {0x5200}},
        {"\x1b\x1b[A", {0x9800}},
        {"\x1b\x1bOP", {0x6800}},
        // application keypad
        {"\x1bOM", {13}},
        {"\x1bOu", {'5'}},
        {"\x1bOE", {0x4C00}},
        {"\x1bOk", {'+'}},
        {"\x1bOp", {'0'}},
        {"\x1bOy", {'9'}},
    });
}

// Esc before a character is Alt with that key, whatever its case: x, X and Ctrl-X all give 0x2D00.
// "Esc O" and "Esc [" also begin longer sequences, so they become Alt-O and Alt-[ only when
// nothing follows. A broken UTF-8 start is dropped but the character after it is kept. Some
// literals are split because a hex escape would otherwise take the next hex digit into itself.
TEST(key_decoder, plain_bytes_and_alt) {
    check({
        {"a", {'a'}},
        {"Z", {'Z'}},
        {"\x01", {1}},
        {"\x1a", {26}},
        {"\x7f", {8}},
        {"\x08", {8}},
        {"\r", {13}},
        {"\t", {9}},
        {"\x1b", {27}},
        {std::string("\0", 1).c_str(), {}},
        {"\x1bx", {0x2D00}},
        {"\x1bX", {0x2D00}},
        {"\x1b\x18", {0x2D00}},
        {"\x1b"
         "1",
         {0x7800}},
        {"\x1b"
         "0",
         {0x8100}},
        {"\x1b-", {0x8200}},
        {"\x1b=", {0x8300}},
        {"\x1bo", {0x1800}},
        {"\x1bO", {0x1800}},
        {"\x1b[", {0x1A00}},
        {"\x1b\x7f", {0x0E00}},
        {"\x1b\r", {0x1C00}},
        {"\x1b\t", {0xA500}},
        {"\x1b\x1b", {27, 27}},
        {"\x1b\x1b"
         "a",
         {27, 0x1E00}},
        {"\x1b ", {' '}},  // Alt-Space: the BIOS gives the blank
        // UTF-8 text back to code page 437; what it lacks is dropped
        {"\xc3\xa9", {0x82}},
        {"\xe2\x96\x91", {0xB0}},
        {"\xe2\x94\x80", {0xC4}},
        {"\xc2\xa0", {0xFF}},
        {"\xe2\x82\xac", {}},
        {"\xe2\x98\xba", {}},
        {"\xc3(", {'('}},
        {"\xff"
         "a",
         {'a'}},
        {"ab\x1bOPc", {'a', 'b', 0x3B00, 'c'}},
        {"\x1b[A\x1b[B", {0x4800, 0x5000}},
    });
}

// In the "Esc [ M" row, a, b and c are the three data bytes of an old mouse report, which gives no
// key word, so only d is left. In the row with two Escs the second one abandons the unfinished
// sequence and starts a new one, which gives Up.
TEST(key_decoder, unknown_sequences_are_dropped_whole) {
    check({
        {"\x1b[99~x", {'x'}},
        {"\x1b[?1;2c", {}},
        {"\x1b[<0;10;5M", {}},
        {"\x1b[Mabcd", {'d'}},
        {"\x1b[200~", {}},
        {"\x1b[1;5", {}},
        {"\x1b[[Z", {}},
        {"\x1b[I\x1b[O", {}},
        {"\x1b[1\x1b[A", {0x4800}},
        {"\x1bOz", {}},
    });
}

// The sequence for Ctrl-Up arrives in three pieces. After the first two, pending must be true and
// out still empty, since an early guess would give Esc or Alt-[ followed by stray characters.
TEST(key_decoder, sequences_split_across_reads_wait_for_their_rest) {
    key_decoder d;
    std::vector<key_event> out;
    d.feed("\x1b", 1, out);
    EXPECT_TRUE(d.pending());
    d.feed("[1;", 3, out);
    EXPECT_TRUE(d.pending());
    EXPECT_TRUE(out.empty());
    d.feed("5A", 2, out);
    EXPECT_FALSE(d.pending());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(bios_key_of(out[0]), 0x8D00);

    // Events are appended to out, so it is cleared before each part for the count of one to hold.
    // The first byte of a two-byte UTF-8 character has to wait in the same way as an escape
    // sequence.
    out.clear();
    d.feed("\xc3", 1, out);
    EXPECT_TRUE(d.pending());
    d.feed("\xa9", 1, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(bios_key_of(out[0]) & 0xFF, 0x82);

    // A lone Esc is Esc only once the wait is over.
    out.clear();
    // Esc may begin a sequence, so feed alone cannot settle it. The caller decides that enough
    // time has gone by and calls timeout, which gives scan code 0x01 with character 0x1B.
    d.feed("\x1b", 1, out);
    EXPECT_TRUE(out.empty());
    d.timeout(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(bios_key_of(out[0]), 0x011B);
    EXPECT_FALSE(d.pending());
}

// Undeclared, Esc Tab is Alt-Tab, 0xA500. With the declaration the same two bytes give Shift-Tab,
// 0x0F00.
TEST(key_decoder, declared_strings_win_over_the_generic_reading) {
    key_decoder d;
    d.declare("\x1b\t", term_key::tab, mod_shift);  // the Linux console's back tab
    d.declare("\x1bOw", term_key::home);
    EXPECT_EQ(codes(d, "\x1b\t"), std::vector<uint16_t>{0x0F00});
    EXPECT_EQ(codes(d, "\x1bOw"), std::vector<uint16_t>{0x4700});
    // A declared string's prefix waits for the rest.
    std::vector<key_event> out;
    // Strings can be declared on a decoder already in use. Esc Z would otherwise be Alt with a
    // letter, so holding it back shows that the declared string is being followed.
    d.declare("\x1bZZZ", term_key::f5);
    d.feed("\x1bZZ", 3, out);
    EXPECT_TRUE(out.empty());
    d.feed("Z", 1, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(bios_key_of(out[0]), 0x3F00);
}

// The scan code belongs to the physical key, so 'a', 'A' and Ctrl-A share 0x1E and differ in the
// low byte. A character outside the keyboard's own, such as 0x82, has scan code 0. Alt with the
// keypad centre has no BIOS word and gives 0.
TEST(key_decoder, bios_words_carry_scan_codes) {
    struct {
        key_event e;
        uint16_t word;
    } cases[] = {
        {{term_key::character, 'a', 0}, 0x1E61},  {{term_key::character, 'A', 0}, 0x1E41},
        {{term_key::character, 1, 0}, 0x1E01},    {{term_key::character, ' ', 0}, 0x3920},
        {{term_key::character, 0x82, 0}, 0x0082}, {{term_key::enter, 0, 0}, 0x1C0D},
        {{term_key::escape, 0, 0}, 0x011B},       {{term_key::backspace, 0, 0}, 0x0E08},
        {{term_key::tab, 0, 0}, 0x0F09},          {{term_key::keypad_enter, 0, 0}, 0xE00D},
        {{term_key::center, 0, mod_alt}, 0},      {{term_key::escape, 0, mod_alt}, 0x0100},
        {{term_key::character, 0, 0}, 0x0300},    {{term_key::character, '[', mod_ctrl}, 0x1A1B},
    };
    // The whole word is compared here, while codes drops the scan code of any character.
    for (const auto& c : cases) EXPECT_EQ(bios_key_of(c.e), c.word) << std::hex << c.word;
}

}  // namespace

namespace {

// One decoded event as text: "press 0 at 9,4 +shift", "key", or "" for nothing.
std::string mouse_text(const key_event& e) {
    if (e.key != term_key::mouse) return "key";
    // The action's numeric value picks the word, so this list must stay in the order of
    // mouse_action and gain an entry when that does.
    static const char* const actions[] = {"press", "release", "drag", "move", "wheel up", "wheel down"};
    std::string s = actions[static_cast<int>(e.mouse.action)];
    // Moves and wheel turns are printed without a button, so the expected texts for them have
    // none.
    if (e.mouse.action == mouse_action::press || e.mouse.action == mouse_action::release ||
        e.mouse.action == mouse_action::drag)
        s += " " + std::to_string(e.mouse.button);
    s += " at " + std::to_string(e.mouse.column) + "," + std::to_string(e.mouse.row);
    if (e.mods & mod_shift) s += " +shift";
    if (e.mods & mod_alt) s += " +alt";
    if (e.mods & mod_ctrl) s += " +ctrl";
    return s;
}

// The final timeout settles a report that was cut off. Without it such a report would stay
// pending, and the test could not show that it is dropped rather than turned into keys.
std::vector<std::string> mouse_events(key_decoder& decoder, const std::string& bytes) {
    std::vector<key_event> events;
    decoder.feed(bytes.data(), bytes.size(), events);
    decoder.timeout(events);
    std::vector<std::string> out;
    for (const key_event& e : events) out.push_back(mouse_text(e));
    return out;
}

}  // namespace

// The button code is a sum: the low two bits are the button, 4 is Shift, 8 Alt, 16 Ctrl, 32 motion
// and 64 the wheel. So 52 = 32 + 16 + 4 is a drag of button 0 with Shift and Ctrl, and 35 = 32 + 3
// is motion with no button held. In the old form '*' is 42, less 32 is 10, which is column 9
// counted from 0. Its release does not say which button, so it shows as 3.
TEST(key_decoder, mouse_reports_become_mouse_events) {
    using v = std::vector<std::string>;
    struct {
        std::string bytes;
        v events;
    } cases[] = {
        // SGR: CSI < button ; column ; row M (press) or m (release), counted from 1.
        {"\x1b[<0;10;5M", {"press 0 at 9,4"}},
        {"\x1b[<0;10;5m", {"release 0 at 9,4"}},
        {"\x1b[<2;1;1M", {"press 2 at 0,0"}},
        {"\x1b[<1;80;25M", {"press 1 at 79,24"}},
        {"\x1b[<32;11;5M", {"drag 0 at 10,4"}},
        // Motion reports (button code + 32): a drag with each button and modifiers, and its release.
        {"\x1b[<34;11;5M", {"drag 2 at 10,4"}},
        {"\x1b[<52;11;5M", {"drag 0 at 10,4 +shift +ctrl"}},
        {"\x1b[<32;1;1M\x1b[<32;2;1M\x1b[<0;2;1m", {"drag 0 at 0,0", "drag 0 at 1,0", "release 0 at 1,0"}},
        {"\x1b[<35;11;5M", {"move at 10,4"}},
        {"\x1b[<64;3;7M", {"wheel up at 2,6"}},
        {"\x1b[<65;3;7M", {"wheel down at 2,6"}},
        {"\x1b[<4;2;2M", {"press 0 at 1,1 +shift"}},
        {"\x1b[<24;2;2M", {"press 0 at 1,1 +alt +ctrl"}},
        {"\x1b[<0;300;900M", {"press 0 at 299,899"}},
        // The old form: CSI M and three bytes of 32 + value, counted from 1.
        {"\x1b[M *%", {"press 0 at 9,4"}},
        {"\x1b[M#!!", {"release 3 at 0,0"}},
        {"\x1b[M@!!", {"drag 0 at 0,0"}},
        {"\x1b[M`!!", {"wheel up at 0,0"}},
        {"\x1b[Ma!!", {"wheel down at 0,0"}},
        {"\x1b[M0!!", {"press 0 at 0,0 +ctrl"}},
        {std::string("\x1b[M \xff\xff", 6), {"press 0 at 222,222"}},
        // What no mouse sends is no event, and takes no key with it.
        {"\x1b[<0;0;5M", {}},
        {"\x1b[<66;3;7M", {}},
        {"\x1b[<128;3;7M", {}},
        {"\x1b[<0;10M", {}},
        {"\x1b[<0;10;5;7M", {}},
        {"\x1b[<0;;5Mx", {"key"}},
        {std::string("\x1b[M\x10!!", 6), {}},
        {"\x1b[<0;10;5Mq\x1b[<0;10;5mw", {"press 0 at 9,4", "key", "release 0 at 9,4", "key"}},
        // Cut off and never finished: dropped whole.
        {"\x1b[<0;10;", {}},
        {"\x1b[M !", {}},
    };
    for (const auto& c : cases) {
        key_decoder decoder;
        EXPECT_EQ(mouse_events(decoder, c.bytes), c.events) << shown(c.bytes);
    }
}

// Every cut position is tried, including those inside the old report, whose data bytes " !!" are
// printable and would come out as typed characters if the decoder forgot where it was.
TEST(key_decoder, mouse_reports_split_across_reads_keep_the_keys_around_them) {
    const std::string input = "a\x1b[<0;12;3M\x1b[M !!b\x1b[<65;1;1Mc";
    for (size_t cut = 1; cut < input.size(); ++cut) {
        key_decoder decoder;
        std::vector<key_event> events;
        decoder.feed(input.data(), cut, events);
        decoder.feed(input.data() + cut, input.size() - cut, events);
        decoder.timeout(events);
        std::vector<std::string> got;
        for (const key_event& e : events)
            got.push_back(e.key == term_key::character ? std::string(1, static_cast<char>(e.ch)) : mouse_text(e));
        EXPECT_EQ(got,
                  (std::vector<std::string>{"a", "press 0 at 11,2", "press 0 at 0,0", "b", "wheel down at 0,0", "c"}))
            << "cut at " << cut;
    }
}

// The key stands after 2000 reports, some twenty thousand bytes, so a report misread or a limit
// reached on the way would add keys or lose the x.
TEST(key_decoder, a_flood_of_motion_reports_loses_no_key) {
    std::string input;
    for (int i = 0; i < 2000; ++i)
        input += "\x1b[<35;" + std::to_string(i % 300 + 1) + ";" + std::to_string(i % 60 + 1) + "M";
    input += "x";
    key_decoder decoder;
    EXPECT_EQ(codes(decoder, input), std::vector<uint16_t>{'x'});
}
