#pragma once
// The file-name form item: a DOS path with checks, and the directory picker on Enter.
#include <cstddef>
#include <cstdint>

#include "forms/w_input.h"

// check_flags bits.
enum : uint8_t {
    fname_no_wild = 0x02,        // a path with * or ? is refused
    fname_must_exist = 0x04,     // the path must name an existing file
    fname_default_ext = 0x08,    // before the existence check, the patterns' extension completes a bare name
    fname_may_be_empty = 0x10,   // an empty path is accepted
    fname_host_programs = 0x20,  // the picker also lists host programs (execute bit, no extension)
};

class w_i_fname : public w_i_item {
public:
    // path is the caller's buffer of path_size bytes (at most 128 are used); patterns holds one
    // mask or several separated by blanks ("*.map *.zip") and must outlive the item.
    // file_attributes are the picker's attribute classes (0: its default) and, without the
    // directory bit, the search attributes of the existence check.
    w_i_fname(help_topic topic, const char* prompt, char* path, size_t path_size, const char* patterns,
              unsigned file_attributes, uint8_t check_flags);
    template <size_t N> w_i_fname(help_topic topic, const char* prompt, char (&path)[N], const char* patterns,
                                  unsigned file_attributes, uint8_t check_flags)
        : w_i_fname(topic, prompt, path, N, patterns, file_attributes, check_flags) {}

    // Swallows <, > and |, which no file name holds.
    key_code filter_key(key_code key) override;
    int default_width() const override { return 20; }
    void draw() override;
    key_code edit() override;
    // A click on the path opens the picker, as Enter does.
    key_code click_key() const override { return key_enter; }
    key_code double_click_key() const override { return key_enter; }

    // A host path typed into the field ("/usr/bin/nano") becomes the DOS path that reaches it;
    // false (the field unchanged) when no drive does or the DOS path does not fit.
    bool take_host_path();

    // The checks of check_flags (may complete the path with the patterns' extension).
    bool path_valid();

    char* path;
    size_t path_size;
    const char* patterns;
    unsigned file_attributes;
    uint8_t check_flags;

private:
    // Lets the user pick a file, starting in the directory of the path; the picker's result.
    int pick();
};
