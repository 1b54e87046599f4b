#pragma once
// Form items of the setup forms that stand for more than one value: each shows "..." and opens a
// form or dialog of its own on Enter. None of them saves MUVO.DAT; the form they sit in does.
#include <cstdint>

#include "forms/w_input.h"
#include "frontend/settings.h"

// Shared choice lists of the setup forms.
extern const hot_key_string no_yes_list[];       // "NNo", "YYes"
extern const hot_key_string pause_after_list[];  // "NNo", "eOn error", "AAlways"

// One program record: Enter opens the program form titled with the item's prompt.
class w_i_pgm : public w_i_item {
public:
    w_i_pgm(help_topic topic, const char* prompt, pgm_record& record);
    int default_width() const override { return 20; }
    void draw() override;
    key_code edit() override;

    pgm_record& record;
};

// The twelve file views and Many_lines: Enter opens "File views setup".
class w_i_views : public w_i_item {
public:
    w_i_views(help_topic topic, const char* prompt);
    int default_width() const override { return 20; }
    void draw() override;
    key_code edit() override;
};

// Colours: with no byte the whole colour table, else that one byte, named by the prompt.
class w_i_colors : public w_i_item {
public:
    w_i_colors(help_topic topic, const char* prompt, uint8_t* color = nullptr);
    int default_width() const override { return 20; }
    void draw() override;
    key_code edit() override;

    uint8_t* color;
};

// The program form for one record, titled `title`; edits the record in place.
void program_form(const char* title, pgm_record& record);
// "File views setup": Many_lines and the path of every file view.
void file_views_form();
