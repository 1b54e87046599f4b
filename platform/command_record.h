#pragma once
// One program start as the front end means it: the program (its kind found once, here), where it
// starts, and its words, each knowing what it is. The DOS text (run screen, F10, the interpreter's
// 123 characters), DOSBox's rewritten command and a host program's argument vector are all read
// from the record, so no word is ever guessed back into a path.
#include <string>
#include <vector>

#include "platform/program_kind.h"

enum class word_kind {
    text,   // plain text: a switch, a number
    path,   // a file or directory, whether or not it exists yet
    glued,  // a switch with a path glued to it ("/xMY.CON")
    typed,  // text a user typed (a template's expansion): read as the interpreter reads it
};

struct command_word {
    word_kind kind = word_kind::text;
    std::string text;   // text, typed: the words; glued: the switch
    std::string dos;    // path, glued: what a DOS program is given (relative where shorter)
    std::string host;   // path, glued: the exact host path a host program is given
    bool blank = true;  // a blank before the word in the DOS text
};

command_word text_word(std::string text, bool blank = true);
// `full` is the path in full (for its host form); `shown` its DOS form on the command line.
command_word path_word(const std::string& full, std::string shown, bool blank = true);
command_word glued_word(std::string switch_text, const std::string& full, std::string shown, bool blank = true);
command_word typed_word(std::string text);

struct command_record {
    std::string program;       // as set: a DOS path, or a bare name looked up in PATH
    std::string program_host;  // its host path; "" for a bare name
    program_kind kind = program_kind::not_program;
    std::string start_dir;  // a file or directory whose directory is entered; "" stays where it is
    std::vector<command_word> words;

    // The words as a DOS program gets them, and the whole command line.
    std::string dos_arguments() const;
    std::string dos_text() const;
    // Whether a word must be read as the interpreter reads text.
    bool has_typed() const;
    // A host program's arguments: its host path (or bare name), then each word's host form.
    std::vector<std::string> host_argv() const;
};

// A record for `program` with its host path and kind, and no words yet. A bare name that is no
// file here (unzip) is a host command found through PATH; a DOS path to nothing, a document of the
// game or anything else that is no program is not_program.
command_record command_for(const std::string& program);

// The host form of a DOS path, existing or not; "" when no drive reaches it.
std::string host_form(const std::string& dos_path);
