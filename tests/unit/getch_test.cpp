// Key poll, keyboard mode, the blocking read with its hooks, and the help key.
#include <gtest/gtest.h>

#include <vector>

#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/getch.h"
#include "screen/screen.h"
#include "tests/unit/support/scripted_keys.h"

namespace {

// These tests feed the keyboard layer, either by storing raw words in the BIOS key buffer or
// through a scripted keyboard, and check what comes out of poll_key, get_key and get_key_help. A
// key passes from the poll hook through the filter hook, and get_key_help then compares it with
// the help key. Flags and hooks are globals, so the fixture sets them again before and after each
// test. A second fixture adds mouse zones on top, where clicks and wheel turns arrive as events in
// the same script and leave get_key as ordinary keys.
struct keys : ::testing::Test {
    void SetUp() override {
        bios_flush_keys();
        keyboard_flags = 0;
        key_poll_hook = poll_key;
        key_filter_hook = nullptr;
        help_key = key_f1;
        help_show_hook = nullptr;
    }
    // Running SetUp again keeps a hook or flag set by one test from reaching later tests in the
    // same program.
    void TearDown() override { SetUp(); }
};

TEST_F(keys, poll_key_translates_bios_words) {
    struct poll_case {
        uint8_t flags;
        uint16_t word;
        key_code expected;
    };
    // A word holds the scan code in its high byte and the character in its low byte. An ordinary
    // character keeps only the low byte, so 0x1E61 becomes 0x61, 'a'. A low byte of 0 or 0xE0
    // leaves the scan code as the key, so 0x48E0 with flags 1 becomes 0x4800, while flags 3 pass
    // it unchanged.
    const poll_case cases[] = {
        {1, 0x011B, 27},                        // Esc
        {1, 0x3B00, 0x3B00},                    // F1
        {1, 0x0F00, 0x0F00},                    // Shift-Tab
        {1, 0x8400, 0x8400},                    // Ctrl-PgUp
        {1, 0x4800, 0x4800},                    // keypad Up
        {1, 0x48E0, 0x4800},                    // gray Up: marker dropped
        {1, 0x73E0, 0x7300},                    // gray Ctrl-Left
        {3, 0x48E0, 0x48E0},                    // marker kept on request
        {0, 0x48E0, 0x4800},                    // the standard service knows no gray keys
        {2, 0x48E0, 0x4800}, {1, 0x1E61, 'a'},  // the scan code of a character is dropped
        {1, 0x1C0D, 13},     {1, 0xE00D, 13},   // gray Enter
        {1, 0x0082, 0x82},                      // Alt and the keypad
        {0, 0x1E01, 1},                         // Ctrl-A
        {1, 0x3920, ' '},
    };
    for (const poll_case& c : cases) {
        keyboard_flags = c.flags;
        ASSERT_TRUE(bios_store_key(c.word));
        EXPECT_EQ(poll_key(), c.expected) << std::hex << c.word << " flags " << int(c.flags);
        // The first poll must have taken the word out of the buffer, or it would be read again in
        // the next case.
        EXPECT_EQ(poll_key(), 0);
    }
}

TEST_F(keys, poll_key_never_waits) {
    // No scripted keyboard and no terminal: a wait would abort the test program.
    EXPECT_EQ(poll_key(), 0);
    keyboard_flags = 1;
    EXPECT_EQ(poll_key(), 0);
}

// A resize never enters the keyboard buffer: a plain read lets it pass; a read with a watch gets
// key_resize once for whatever changed since its dialog last drew, also when the change came while
// a dialog on top had the keys.
TEST_F(keys, a_resize_reaches_only_reads_with_a_watch_once_per_change) {
    struct read {
        int by;  // 0 a plain read, 1 the dialog under, 2 the dialog on top (each with its watch)
        key_code key;
    };
    struct resize_case {
        const char* what;
        std::vector<uint16_t> script;
        std::vector<read> reads;
    };
    const resize_case cases[] = {
        {"a plain read", {resize_to(40), 'a'}, {{0, 'a'}}},
        {"a read with a watch", {resize_to(40), 'a'}, {{1, key_resize}, {1, 'a'}}},
        {"two changes, one redraw", {resize_to(40), resize_to(60), 'a', 'b'}, {{0, 'a'}, {1, key_resize}, {1, 'b'}}},
        {"a change while a dialog with a watch was on top",
         {'a', resize_to(40), 'b', 'c'},
         {{2, 'a'}, {2, key_resize}, {2, 'b'}, {1, key_resize}, {1, 'c'}}},
        {"a change while a plain dialog was on top", {resize_to(25), 'b', 'c'}, {{0, 'b'}, {1, key_resize}, {1, 'c'}}},
        {"no change, no redraw", {'a', 'b'}, {{1, 'a'}, {2, 'b'}}},
    };
    for (const resize_case& c : cases) {
        SCOPED_TRACE(c.what);
        resize_watch watches[3];
        scripted_keys script;
        for (uint16_t e : c.script) script.push(e);
        for (const read& r : c.reads) {
            EXPECT_FALSE(bios_key_ready(true)) << "nothing in the keyboard buffer";
            EXPECT_EQ(r.by == 0 ? get_key() : get_key(watches[r.by]), r.key);
        }
        EXPECT_EQ(script.left(), 0u);
    }
    video_set_terminal_lines(25);
    resize_watch after;
    EXPECT_FALSE(after.stale()) << "a watch made after a change has seen it";
}

TEST_F(keys, keyboard_mode_detection) {
    struct mode_case {
        const char* what;
        uint8_t mode;
        int waiting;  // keys in the buffer before
        uint8_t flags;
        int left;  // keys in the buffer after
    };
    // The buffer takes 15 keys. With 14 waiting there is room for one more word and detection
    // succeeds, using up the waiting keys; with 15 it fails, the flags become 0 and all 15 keys
    // stay.
    const mode_case cases[] = {
        {"mode 0", 0, 2, 0, 2},
        {"empty buffer", 1, 0, 1, 0},
        {"other mode bits", 3, 0, 3, 0},
        {"waiting keys are consumed", 1, 5, 1, 0},
        {"fourteen waiting", 1, 14, 1, 0},
        {"full buffer: the marker cannot be stored", 1, 15, 0, 15},
    };
    for (const mode_case& c : cases) {
        bios_flush_keys();
        // No case expects 0x55, so a call that forgot to write keyboard_flags would be noticed.
        keyboard_flags = 0x55;
        for (int i = 0; i < c.waiting; ++i) ASSERT_TRUE(bios_store_key(static_cast<uint16_t>(0x1E61)));
        EXPECT_EQ(set_keyboard_mode(c.mode), c.flags) << c.what;
        EXPECT_EQ(keyboard_flags, c.flags) << c.what;
        int left = 0;
        while (bios_key_ready(true)) {
            // The keys left must be those stored above, not a 0xFFFF word left behind by the
            // detection.
            EXPECT_NE(bios_read_key(true), 0xFFFF) << c.what;
            ++left;
        }
        EXPECT_EQ(left, c.left) << c.what;
    }
}

std::vector<int> waits;
void record_wait(int timeout_ms) {
    waits.push_back(timeout_ms);
    // The third wait supplies the key that lets get_key return; without it the loop would go on
    // waiting.
    if (waits.size() == 3) bios_store_key(0x1E61);
}

TEST_F(keys, get_key_sleeps_on_the_terminal_between_polls) {
    waits.clear();
    // The fixture does not reset the wait handler, so each test that replaces it must put the
    // previous one back.
    key_wait_handler previous = set_key_wait_handler(record_wait);
    EXPECT_EQ(get_key(), 'a');
    set_key_wait_handler(previous);
    EXPECT_EQ(waits, (std::vector<int>{key_wait_forever, key_wait_forever, key_wait_forever}));
}

int polls;
// Gives nothing twice and then 'z', so get_key has to poll exactly three times.
key_code poll_third() { return ++polls == 3 ? key_code{'z'} : key_code{0}; }
void ignore_wait(int) {}

TEST_F(keys, get_key_uses_the_poll_hook) {
    polls = 0;
    key_wait_handler previous = set_key_wait_handler(ignore_wait);
    key_poll_hook = poll_third;
    EXPECT_EQ(get_key(), 'z');
    EXPECT_EQ(polls, 3);
    set_key_wait_handler(previous);
}

// Covers the three things a filter can do: change a key ('a' to 'b'), swallow it ('q' to 0) and
// pass it on.
key_code a_to_b(key_code k) { return k == 'a' ? key_code{'b'} : k == 'q' ? key_code{0} : k; }

TEST_F(keys, filter_hook_replaces_or_swallows_the_key) {
    scripted_keys script{'a', 'c', 'q'};
    key_filter_hook = a_to_b;
    EXPECT_EQ(get_key(), 'b');
    EXPECT_EQ(get_key(), 'c');
    EXPECT_EQ(get_key(), 0);  // the filter's 0 is returned as it is
}

std::vector<help_topic> topics;
void record_help(help_topic t) { topics.push_back(t); }

TEST_F(keys, help_key_opens_help_and_is_not_returned) {
    topics.clear();
    help_show_hook = record_help;
    {
        scripted_keys script{key_f1, key_f1, 'x'};
        // Each F1 calls the hook with 650 and the read goes on, so one call uses up three keys and
        // records two topics.
        EXPECT_EQ(get_key_help(650), 'x');
    }
    EXPECT_EQ(topics, (std::vector<help_topic>{650, 650}));

    // Without a help viewer the help key is still not returned.
    help_show_hook = nullptr;
    {
        scripted_keys script{key_f1, key_esc};
        EXPECT_EQ(get_key_help(90), key_esc);
    }

    // Another help key: F1 is then an ordinary key.
    help_show_hook = record_help;
    help_key = key_f2;
    {
        scripted_keys script{key_f1, key_f2, key_enter};
        // The first call returns F1 at once, leaving F2 for the second call. That is why topic 8
        // is recorded and 7 is not.
        EXPECT_EQ(get_key_help(7), key_f1);
        EXPECT_EQ(get_key_help(8), key_enter);
    }
    EXPECT_EQ(topics, (std::vector<help_topic>{650, 650, 8}));
}

key_code swallow_all(key_code) { return 0; }

TEST_F(keys, get_key_help_returns_a_swallowed_key_as_zero) {
    scripted_keys script{'a'};
    // A 0 from the filter ends the read; get_key_help does not go on to wait for another key.
    key_filter_hook = swallow_all;
    EXPECT_EQ(get_key_help(1), 0);
}

}  // namespace

// Each test starts on a bare base layer and leaves it so.
struct mouse_zones : keys {
    void SetUp() override {
        keys::SetUp();
        clear_base();
    }
    void TearDown() override {
        clear_base();
        keys::TearDown();
    }
    static void clear_base() {
        mouse_zones_clear();
        mouse_take_clicks(false);
        mouse_take_drags(false);
        mouse_wheel_keys(0, 0);
    }
    // The keys get_key returns for the events, then Esc (which ends the list).
    static std::vector<key_code> keys_for(std::initializer_list<uint16_t> events) {
        scripted_keys script;
        for (uint16_t e : events) script.push(e);
        script.push(key_esc);
        std::vector<key_code> got;
        for (key_code k = get_key(); k != key_esc; k = get_key()) got.push_back(k);
        return got;
    }
};

TEST_F(mouse_zones, clicks_give_the_key_of_their_zone) {
    // The arguments are column, row, width, height, key and an optional key for the second press.
    // This zone covers columns 2 to 19 of row 14, so 1 and 20 lie just outside.
    mouse_zone(2, 14, 18, 1, key_f1);
    mouse_zone(2, 3, 76, 2, '1', key_enter);
    // Covers columns 10 to 14 of row 3 only. A click at (12, 3) gives 'x', while (12, 4) still
    // belongs to the two-row zone and gives '1'.
    mouse_zone(10, 3, 5, 1, 'x');  // later: wins where it overlaps
    mouse_wheel_keys(key_up, key_down);
    using v = std::vector<key_code>;
    const struct {
        const char* what;
        std::initializer_list<uint16_t> events;
        v keys;
    } cases[] = {
        {"first and last cell of a label", {click_at(2, 14), click_at(19, 14)}, {key_f1, key_f1}},
        {"beside a label", {click_at(1, 14), click_at(20, 14), click_at(2, 13)}, {}},
        {"a zone of two rows", {click_at(40, 4)}, {'1'}},
        {"the later zone wins", {click_at(12, 3), click_at(12, 4)}, {'x', '1'}},
        {"double click", {click_at(40, 3), double_click_at(40, 3)}, {'1', key_enter}},
        {"second press without a double key", {click_at(3, 14), double_click_at(3, 14)}, {key_f1}},
        {"other buttons", {button_click_at(1, 3, 14), button_click_at(2, 3, 14)}, {}},
        {"outside the screen", {click_at(80, 14), click_at(3, 25), click_at(3, 4000)}, {}},
        {"the wheel", {wheel_turn(true), wheel_turn(false)}, {key_up, key_down}},
        {"keys between clicks keep their order", {'a', click_at(3, 14), 'b'}, {'a', key_f1, 'b'}},
    };
    for (const auto& c : cases) EXPECT_EQ(keys_for(c.events), c.keys) << c.what;
}

TEST_F(mouse_zones, only_the_top_layer_answers) {
    mouse_zone(0, 0, 80, 25, 'b', key_enter);
    mouse_layer_push();
    mouse_zone(30, 10, 20, 3, key_esc);
    // The click lies in the zone of the base layer but outside the box at columns 30 to 49, so the
    // empty result shows that the lower layer is not asked.
    EXPECT_EQ(keys_for({click_at(5, 5), wheel_turn(true)}), std::vector<key_code>{}) << "nothing passes down";
    // The click that closes the box: its second press must not reach the screen below.
    {
        scripted_keys script{click_at(35, 11), double_click_at(35, 11), 'z'};
        EXPECT_EQ(get_key(), key_esc);
        // The layer goes between the two presses. The second one now lies over the base zone,
        // whose double key is Enter, yet the next key must be 'z'.
        mouse_layer_pop();
        EXPECT_EQ(get_key(), 'z');
    }
    EXPECT_EQ(keys_for({click_at(5, 5), double_click_at(5, 5)}), (std::vector<key_code>{'b', key_enter}));
    mouse_layer_pop();  // the base layer stays
    EXPECT_EQ(keys_for({click_at(5, 5)}), std::vector<key_code>{'b'});
}

TEST_F(mouse_zones, a_layer_that_takes_clicks_reads_where_they_were) {
    mouse_layer_push();
    // Zones still come first on such a layer: the click at (3, 0) gives 'q', and only a click
    // outside the zones gives key_mouse with its position.
    mouse_take_clicks(true);
    mouse_zone(0, 0, 10, 1, 'q');
    scripted_keys script{click_at(3, 0), click_at(40, 12), double_click_at(40, 12)};
    EXPECT_EQ(get_key(), 'q');
    EXPECT_EQ(get_key(), key_mouse);
    // mouse_last_click describes the latest click, so it is read before the next get_key.
    EXPECT_EQ(mouse_last_click().x, 40);
    EXPECT_EQ(mouse_last_click().y, 12);
    EXPECT_FALSE(mouse_last_click().double_click);
    EXPECT_EQ(get_key(), key_mouse);
    EXPECT_TRUE(mouse_last_click().double_click);
    mouse_layer_pop();
}

TEST_F(mouse_zones, drags_reach_only_a_layer_that_takes_them) {
    mouse_zone(0, 0, 80, 25, 'b');
    EXPECT_EQ(keys_for({drag_to(3, 3), release_at(3, 3), click_at(3, 3)}), std::vector<key_code>{'b'})
        << "the screen takes no drags: they pass unseen";
    mouse_layer_push();
    mouse_take_drags(true);
    mouse_zone(0, 0, 10, 1, 'q');
    scripted_keys script{click_at(3, 0),
                         click_at(40, 12),
                         drag_to(90, -3),
                         drag_to(41, 12, 2),
                         release_at(41, 12),
                         wheel_turn(true),
                         'z'};
    using d = mouse_drag;
    const struct {
        key_code key;
        d::phase_t phase;
        int x, y;
    } expected[] = {
        {'q', d::grip, 0, 0},                  // a zone still gives its key
        {key_mouse_drag, d::grip, 40, 12},     // a press elsewhere grips
        {key_mouse_drag, d::move, 90, -3},     // a move may leave the screen
        {key_mouse_drag, d::release, 41, 12},  // the right button's move was none of this
        {'z', d::release, 41, 12},             // the wheel names no keys here
    };
    for (const auto& e : expected) {
        EXPECT_EQ(get_key(), e.key);
        if (e.key != key_mouse_drag) continue;
        EXPECT_EQ(mouse_last_drag().phase, e.phase);
        EXPECT_EQ(mouse_last_drag().x, e.x);
        EXPECT_EQ(mouse_last_drag().y, e.y);
    }
    // A box on top of it takes none.
    mouse_layer_push();
    EXPECT_EQ(keys_for({click_at(40, 12), drag_to(41, 12), release_at(41, 12)}), std::vector<key_code>{});
    mouse_layer_pop();
    mouse_layer_pop();
}
