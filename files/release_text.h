#pragma once
// The release text of a map ("Title : ...", "Author : ...", "Episode and Level # : ..."), read
// leniently: any case, any run of dots, blanks, colons or dashes between field and value, in CP437,
// UTF-8, UTF-16 or Latin-1. Values come back as screen bytes (CP437) without control characters.
#include <cstddef>
#include <string>

struct release_fields {
    std::string title, author, episode_level;
    bool any() const { return !title.empty() || !author.empty(); }
};

// Reads the fields of a text held in memory. False with the reason when it is no text ("binary").
bool release_text_read(const void* data, size_t size, release_fields& fields, std::string& reason);

// The text's bytes as screen bytes: UTF-8 and UTF-16 decoded (characters the screen lacks become
// '?'), other bytes taken as CP437; control characters other than line ends dropped.
std::string text_to_screen(const void* data, size_t size);

// A name for the screen: control characters and invalid UTF-8 shown as '?', UTF-8 decoded.
std::string name_to_screen(const std::string& name);
