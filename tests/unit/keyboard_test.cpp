/*
 * Drives the BIOS-style key buffer through its store, ready, read and flush calls and checks what
 * comes back. A key is a 16-bit word with the scan code high and the character low, as 0x1C0D for
 * Enter. The tests share one buffer, so the fixture flushes it before and after each of them. A
 * read on an empty buffer goes to the installed wait handler, which a scripted_keys object
 * supplies for as long as it lives.
 */
#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "tests/unit/support/scripted_keys.h"

namespace {

struct keyboard : ::testing::Test {
    void SetUp() override { bios_flush_keys(); }
    void TearDown() override { bios_flush_keys(); }
};

TEST_F(keyboard, buffer_holds_fifteen_keys_in_order) {
    for (uint16_t i = 1; i <= 15; ++i) EXPECT_TRUE(bios_store_key(0x1E00 | i)) << i;
    EXPECT_FALSE(bios_store_key(0x2000));
    for (uint16_t i = 1; i <= 15; ++i) {
        ASSERT_TRUE(bios_key_ready(true));
        EXPECT_EQ(bios_read_key(true), 0x1E00 | i);
    }
    EXPECT_FALSE(bios_key_ready(true));
    // The ring wraps around.
    for (int round = 0; round < 40; ++round) {
        // Round 0 stores the word 0, which has to come back as a key like the others.
        EXPECT_TRUE(bios_store_key(static_cast<uint16_t>(round)));
        EXPECT_EQ(bios_read_key(true), round);
    }
}

TEST_F(keyboard, flush_empties_the_buffer) {
    bios_store_key(0x1C0D);
    bios_store_key(0x011B);
    bios_flush_keys();
    EXPECT_FALSE(bios_key_ready(false));
}

// The keyboard-mode detection: store 0xFFFF, read it back with the enhanced services.
TEST_F(keyboard, enhanced_services_pass_the_detection_word) {
    bios_store_key(0x1E61);
    ASSERT_TRUE(bios_store_key(0xFFFF));
    EXPECT_EQ(bios_read_key(true), 0x1E61);
    ASSERT_TRUE(bios_key_ready(true));
    EXPECT_EQ(bios_read_key(true), 0xFFFF);
}

TEST_F(keyboard, standard_service_drops_the_gray_marker) {
    bios_store_key(0x48E0);
    bios_store_key(0x48E0);
    // The flag picks the service: false turns 0x48E0 into 0x4800, true returns the second copy
    // whole.
    EXPECT_EQ(bios_read_key(false), 0x4800);
    EXPECT_EQ(bios_read_key(true), 0x48E0);
}

TEST_F(keyboard, read_waits_through_the_handler) {
    scripted_keys keys{'a', 0x3B00, 13, 27, 0x48E0};
    EXPECT_EQ(bios_read_key(true), 0x1E61);
    EXPECT_EQ(bios_read_key(true), 0x3B00);
    EXPECT_EQ(bios_read_key(true), 0x1C0D);
    EXPECT_EQ(bios_read_key(true), 0x011B);
    EXPECT_EQ(bios_read_key(true), 0x48E0);
    EXPECT_EQ(keys.left(), 0u);
    EXPECT_THROW(bios_read_key(true), keyboard_ran_dry);
}

TEST_F(keyboard, scripted_text_and_nesting_restore_handlers) {
    // The setter returns the handler it replaces, so swapping in null and putting it back reads
    // the current one.
    key_wait_handler before = set_key_wait_handler(nullptr);
    set_key_wait_handler(before);
    {
        scripted_keys outer;
        outer.push_text("A\x01");
        {
            scripted_keys inner{'z'};
            EXPECT_EQ(bios_read_key(true), 0x2C7A);
        }
        EXPECT_EQ(bios_read_key(true), 0x1E41);
        EXPECT_EQ(bios_read_key(true), 0x1E01);  // Ctrl-A
    }
    EXPECT_EQ(set_key_wait_handler(before), before);
}

TEST(keyboard_death, wait_without_handler_aborts_loudly) {
    key_wait_handler before = set_key_wait_handler(nullptr);
    EXPECT_DEATH(key_wait(10), "no terminal and no scripted keyboard");
    set_key_wait_handler(before);
}

}  // namespace
