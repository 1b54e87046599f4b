// The window stack: frames and titles, origins, save-under and the drawing state given back.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "forms/window.h"
#include "platform/video.h"
#include "screen/screen.h"
#include "tests/unit/support/screen_dump.h"

namespace {

using cells = std::vector<uint8_t>;

// Each test starts with no windows, a reset screen state and patterned video memory, draws through
// the window calls, then checks single cells or compares whole copies of video memory.
struct window_stack : ::testing::Test {
    // Windows left open are closed before the reset, so whatever closing writes back is
    // overwritten by the fresh state and pattern.
    void SetUp() override {
        while (top_window) close_window();
        bios_set_video_mode(3);
        screen_state = screen_state_rec{};
        screen_init(0xB800, 0);
        fill_pattern();
    }
    void TearDown() override {
        while (top_window) close_window();
        set_origin(0, 0);
    }
    // Every cell different from its neighbours, so a misplaced restore shows.
    static void fill_pattern() {
        uint8_t* v = video_memory();
        for (int y = 0; y < video_max_rows; ++y)
            for (int x = 0; x < video_stride; ++x) {
                // The right-hand neighbour is one letter further on and the cell below three, both
                // modulo 26. Cell (4, 4) gets 16, which is 'q'.
                v[video_offset(x, y)] = static_cast<uint8_t>('a' + (x + 3 * y) % 26);
                v[video_offset(x, y) + 1] = static_cast<uint8_t>((x * 7 + y * 3) & 0x7F);
            }
    }
    // The copy holds characters and attributes alike, and later drawing does not change it, so one
    // comparison covers both.
    static cells memory() { return cells(video_memory(), video_memory() + video_bytes); }
    static int stack_depth() {
        int n = 0;
        for (window_rec* w = top_window; w; w = w->next) ++n;
        return n;
    }
};

TEST_F(window_stack, frame_interior_and_centred_title) {
    struct title_case {
        int width;
        const char* title;
        // Half of what the title and its two blanks leave free, rounded down: width 20 with "Help"
        // gives (20 - 6) / 2 = 7. Width 21 gives 7 too, so the odd column falls to the right of
        // the title.
        int blank_column;  // where the blank before the title lies
    };
    const title_case cases[] = {
        {20, "Help", 7}, {21, "Help", 7}, {30, "Accept", 11}, {10, "12345678", 0}, {25, "Color setup", 6},
    };
    for (const title_case& c : cases) {
        SCOPED_TRACE(c.title + std::string(" in ") + std::to_string(c.width));
        open_window(5, 3, c.width, 6, c.title, save_under, 3, 0x1E, 0x4F);
        const int len = static_cast<int>(std::strlen(c.title));
        EXPECT_EQ(screen_row(3, 5 + c.blank_column, len + 2), " " + std::string(c.title) + " ");
        // The two blanks carry the title colour as well, not the border colour.
        for (int x = c.blank_column; x < c.blank_column + len + 2; ++x) EXPECT_EQ(screen_attr(5 + x, 3), 0x4F);
        // Double frame in the border colour around an interior of blanks in the same colour.
        if (c.blank_column > 0) {
            EXPECT_EQ(screen_row(3, 5, 1), "\xC9");  // a full-width title covers it
        }
        // Six rows from row 3 put the bottom edge on row 8, which leaves rows 4 to 7 for the
        // interior.
        EXPECT_EQ(screen_row(8, 5, c.width), "\xC8" + std::string(c.width - 2, '\xCD') + "\xBC");
        EXPECT_EQ(screen_attr(5, 8), 0x1E);
        for (int y = 4; y < 8; ++y) {
            EXPECT_EQ(screen_row(y, 5, c.width), "\xBA" + std::string(c.width - 2, ' ') + "\xBA");
            EXPECT_EQ(screen_attr(6, y), 0x1E);
        }
        // The cells beside the window are untouched.
        EXPECT_EQ(screen_row(4, 4, 1), std::string(1, static_cast<char>('a' + (4 + 12) % 26)));
        close_window();
    }
}

TEST_F(window_stack, origin_is_the_corner_while_on_top) {
    open_window(10, 5, 20, 6, "", save_under, 2, 0x07, 0x07);
    // goto_xy takes a position relative to the top window, while where_x and where_y report
    // absolute ones: 10 + 1 = 11 and 5 + 1 = 6.
    goto_xy(1, 1);
    EXPECT_EQ(where_x(), 11);
    EXPECT_EQ(where_y(), 6);
    open_window(30, 12, 8, 4, nullptr, 0, 0, 0x07, 0x07);
    goto_xy(0, 0);
    EXPECT_EQ(where_x(), 30);
    EXPECT_EQ(where_y(), 12);
    close_window();
    // The origin must be back at the lower window's corner, or this would still land on (30, 12).
    goto_xy(0, 0);
    EXPECT_EQ(where_x(), 10);
    EXPECT_EQ(where_y(), 5);
    close_window();
    goto_xy(3, 3);  // no window left: absolute again
    EXPECT_EQ(where_x(), 3);
    EXPECT_EQ(where_y(), 3);
}

TEST_F(window_stack, closing_restores_screen_and_state_of_window_below) {
    const cells before_a = memory();
    open_window(2, 2, 40, 12, "A", save_under, 3, 0x17, 0x1F);
    set_attr(0x1A);
    put_string_at(1, 1, "in A");
    show_cursor(0);
    goto_xy(5, 7);
    const int ax = where_x(), ay = where_y();
    const cells before_b = memory();

    // B spans columns 20 to 49 and rows 8 to 17, A columns 2 to 41 and rows 2 to 13. B therefore
    // lies partly on A and partly on the pattern, and closing it has to bring back both.
    open_window(20, 8, 30, 10, "B", save_under, 2, 0x2F, 0x2E);
    EXPECT_EQ(stack_depth(), 2);
    // Attribute, cursor and write position all change while B is on top, so the values found after
    // closing can only be the ones A had.
    set_attr(0x5C);
    show_cursor(1);
    put_string_at(2, 2, "written in B");
    close_window();

    EXPECT_EQ(memory(), before_b);
    EXPECT_EQ(where_x(), ax);
    EXPECT_EQ(where_y(), ay);
    EXPECT_EQ(get_attr(), 0x1A);
    EXPECT_EQ(cursor_shown(), 0);
    EXPECT_EQ(screen_state.origin_x, 2);
    EXPECT_EQ(screen_state.origin_y, 2);

    close_window();
    EXPECT_EQ(memory(), before_a);
    EXPECT_EQ(top_window, nullptr);
}

TEST_F(window_stack, closing_does_not_move_the_hardware_cursor) {
    open_window(0, 0, 80, 25, nullptr, save_under, 3, 0x07, 0x07);
    place_cursor(4, 4);
    goto_xy(10, 10);
    open_window(20, 8, 30, 10, nullptr, save_under, 2, 0x07, 0x07);
    // Relative to the window at (20, 8) this is column 23, row 11, where the hardware cursor is
    // expected to stay after closing.
    place_cursor(3, 3);
    close_window();
    int column = 0, row = 0;
    bios_get_cursor_pos(&column, &row);
    EXPECT_EQ(column, 23);
    EXPECT_EQ(row, 11);
    EXPECT_EQ(where_x(), 10);  // the write position is the one stored
    EXPECT_EQ(where_y(), 10);
}

TEST_F(window_stack, without_save_under_the_window_stays_on_screen) {
    open_window(4, 4, 10, 4, "x", 0, 2, 0x30, 0x30);
    // Taken with the window still open, so equality after closing means that nothing was put back.
    const cells drawn = memory();
    close_window();
    EXPECT_EQ(memory(), drawn);
}

TEST_F(window_stack, no_clear_keeps_what_was_inside_the_frame) {
    const cells before = memory();
    open_window(10, 5, 12, 5, nullptr, save_under | no_clear, 3, 0x4F, 0x4F);
    const cells drawn = memory();
    // A 12 by 5 window at (10, 5) has its interior in rows 6 to 8 and columns 11 to 20.
    for (int y = 6; y < 9; ++y)
        for (int x = 11; x < 21; ++x)
            for (int b = 0; b < 2; ++b) {
                // The character lies at the cell's offset and its attribute one byte later, so b
                // covers both.
                size_t i = static_cast<size_t>(video_offset(x, y) + b);
                EXPECT_EQ(drawn[i], before[i]) << x << "," << y;
            }
    EXPECT_EQ(screen_row(5, 10, 1), "\xC9");
    close_window();
    EXPECT_EQ(memory(), before);
}

TEST_F(window_stack, clear_window_in_current_attribute) {
    struct clear_case {
        border_style style;
        int x0, y0, w, h;  // the cleared rectangle, relative
    };
    // Styles 3 and 2 lose one cell on each side to the frame, leaving 8 by 3 of the 10 by 5. Style
    // 0 has no frame, so the whole rectangle is cleared.
    const clear_case cases[] = {{3, 1, 1, 8, 3}, {2, 1, 1, 8, 3}, {0, 0, 0, 10, 5}};
    for (const clear_case& c : cases) {
        SCOPED_TRACE(c.style);
        fill_pattern();
        const cells before = memory();
        open_window(30, 10, 10, 5, nullptr, save_under | no_clear, c.style, 0x07, 0x07);
        // Taken after the frame is drawn, so the cells outside the cleared rectangle are compared
        // with the frame as well.
        const cells framed = memory();
        // Differs from the window's own 0x07, which shows that clearing goes by the current
        // attribute.
        set_attr(0x6B);
        clear_window();
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 10; ++x) {
                const bool inside = x >= c.x0 && x < c.x0 + c.w && y >= c.y0 && y < c.y0 + c.h;
                const size_t i = static_cast<size_t>(video_offset(30 + x, 10 + y));
                if (inside) {
                    EXPECT_EQ(video_memory()[i], ' ') << x << "," << y;
                    EXPECT_EQ(video_memory()[i + 1], 0x6B) << x << "," << y;
                } else {
                    EXPECT_EQ(video_memory()[i], framed[i]) << x << "," << y;
                }
            }
        close_window();
        EXPECT_EQ(memory(), before);
    }
}

TEST_F(window_stack, redraw_colours_are_for_that_drawing_only) {
    open_window(10, 5, 20, 6, "Help", save_under, 3, 0x1E, 0x1F);
    set_attr(0x07);
    put_string_at(1, 1, "text");
    redraw_window(no_clear, 0x4E, 0x4F);
    EXPECT_EQ(screen_attr(10, 5), 0x4E);
    // Column 18 is the 'H': 10 for the window, 7 for the title's start and 1 for its leading
    // blank.
    EXPECT_EQ(screen_attr(18, 5), 0x4F);  // the title " Help " starts at column 7
    EXPECT_EQ(screen_row(6, 11, 4), "text");
    // The colours passed in must not reach the record, since the next redraw falls back on it.
    EXPECT_EQ(top_window->border_attr, 0x1E);
    EXPECT_EQ(top_window->title_attr, 0x1F);

    redraw_window(0, 0, 0);  // the window's own flags and colours: interior cleared again
    EXPECT_EQ(screen_attr(10, 5), 0x1E);
    EXPECT_EQ(screen_attr(18, 5), 0x1F);
    EXPECT_EQ(screen_row(6, 11, 4), "    ");
    EXPECT_EQ(screen_attr(11, 6), 0x1E);
}

TEST_F(window_stack, retitle_replaces_title_and_frame_without_clearing) {
    open_window(10, 5, 20, 6, "Help", save_under, 3, 0x1E, 0x1F);
    put_string_at(1, 1, "keep");
    retitle_window("Index", 2, 0, 0);
    EXPECT_STREQ(top_window->title, "Index");
    EXPECT_EQ(top_window->frame_style, 2);
    // The seven cells of " Index " start at (20 - 7) / 2 = 6, so five line cells follow the left
    // corner and six precede the right one.
    EXPECT_EQ(screen_row(5, 10, 20), "\xDA\xC4\xC4\xC4\xC4\xC4 Index \xC4\xC4\xC4\xC4\xC4\xC4\xBF");
    EXPECT_EQ(screen_row(6, 11, 4), "keep");

    retitle_window("", 3, 0, 0);  // an empty title keeps the old one
    EXPECT_STREQ(top_window->title, "Index");
    retitle_window(nullptr, 3, 0, 0);
    EXPECT_STREQ(top_window->title, "Index");
    // The double corner shows that the new frame style is taken even when the title is not.
    EXPECT_EQ(screen_row(5, 10, 1), "\xC9");
}

TEST_F(window_stack, long_title_is_kept_at_79_characters) {
    const std::string title(120, 'T');
    open_window(0, 0, 80, 3, title.c_str(), save_under, 3, 0x07, 0x07);
    EXPECT_EQ(std::strlen(top_window->title), 79u);
    // The limit holds on both ways in, opening and retitling.
    retitle_window(title.c_str(), 3, 0, 0);
    EXPECT_EQ(std::strlen(top_window->title), 79u);
}

TEST_F(window_stack, calls_without_a_window_do_nothing) {
    const cells before = memory();
    // A value unlike the 0x10 passed below, so a call that set its colours without a window would
    // show.
    set_attr(0x33);
    close_window();
    retitle_window("x", 3, 0x10, 0x10);
    redraw_window(0, 0x10, 0x10);
    clear_window();
    EXPECT_EQ(memory(), before);
    EXPECT_EQ(get_attr(), 0x33);
    EXPECT_EQ(top_window, nullptr);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The stack pages the rest of the child needs, mapped before the address space is closed.
[[gnu::noinline]] void touch_stack() {
    volatile char pad[512 * 1024];
    // Steps of 1024 bytes are shorter than a page, so each page of the array is written, and the
    // volatile writes cannot be dropped.
    for (size_t i = 0; i < sizeof pad; i += 1024) pad[i] = 0;
}
void* volatile last_block;  // keeps the compiler from dropping the allocations

// With the address space used up, a window that cannot be allocated ends the program with 1.
TEST(window_stack_memory, no_memory_for_a_window_ends_with_exit_code_1) {
    // In this style the child runs the test program afresh instead of going on from a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto exhaust_then_open = [] {
        touch_stack();
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        // Only the soft limit changes. Memory already mapped stays usable, which is why the stack
        // is touched first.
        limit.rlim_cur = 0;  // no new mappings at all
        setrlimit(RLIMIT_AS, &limit);
        // The heap can still serve requests from memory it already holds, so blocks are taken and
        // never freed until a 16 KB request fails.
        for (;;) {
            void* block = std::malloc(16 * 1024);
            if (!block) break;
            last_block = block;
        }
        open_window(0, 0, 255, 255, "big", save_under, 3, 0x07, 0x07);
        // A code other than 1 makes the test fail if the window opens after all, and _Exit skips
        // the exit handlers.
        std::_Exit(7);  // not reached when the allocation failed
    };
    // The statement runs in a child process, so the lowered limit and the used-up heap do not
    // affect the other tests.
    EXPECT_EXIT(exhaust_then_open(), ::testing::ExitedWithCode(1), "");
}
#endif

}  // namespace
