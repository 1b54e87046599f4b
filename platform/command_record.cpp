/*
 * Builds the words and program of a command record and reads them back in two forms. The word
 * builders work out a path's host form once and keep it beside its DOS form; dos_arguments and
 * host_argv then only choose between the stored strings by word kind. command_for fills in the
 * program and its kind, and leaves the words to the caller.
 */
#include "platform/command_record.h"

#include <sys/stat.h>

#include "platform/drives.h"

namespace {

bool has_drive(const std::string& w) {
    return w.size() >= 2 && w[1] == ':' && ((w[0] >= 'A' && w[0] <= 'Z') || (w[0] >= 'a' && w[0] <= 'z'));
}

bool names_dos_path(const std::string& word) { return word.find('\\') != std::string::npos || has_drive(word); }

std::string host_word(const command_word& w) {
    switch (w.kind) {
    case word_kind::path: return w.host;
    case word_kind::glued: return w.text + w.host;
    default: return w.text;
    }
}

}  // namespace

command_word text_word(std::string text, bool blank) {
    command_word w;
    w.text = std::move(text);
    w.blank = blank;
    return w;
}

std::string host_form(const std::string& dos_path) {
    std::string host;
    return dos_to_host(dos_path.c_str(), host) ? host : std::string();
}

command_word path_word(const std::string& full, std::string shown, bool blank) {
    command_word w;
    w.kind = word_kind::path;
    w.dos = std::move(shown);
    w.host = host_form(full);
    // No drive reaches it: the program gets the path as set, and says it finds nothing there.
    if (w.host.empty()) w.host = full;
    w.blank = blank;
    return w;
}

command_word glued_word(std::string switch_text, const std::string& full, std::string shown, bool blank) {
    command_word w = path_word(full, std::move(shown), blank);
    w.kind = word_kind::glued;
    w.text = std::move(switch_text);
    return w;
}

command_word typed_word(std::string text) {
    command_word w;
    w.kind = word_kind::typed;
    w.text = std::move(text);
    // dos_text already puts one blank after the program, so typed text brings none of its own.
    w.blank = false;
    return w;
}

std::string command_record::dos_arguments() const {
    std::string out;
    for (const command_word& w : words) {
        if (w.blank) out += ' ';
        // A glued word "/x" with the DOS form "MY.CON" comes out as "/xMY.CON".
        out += w.kind == word_kind::path ? w.dos : w.kind == word_kind::glued ? w.text + w.dos : w.text;
    }
    return out;
}

std::string command_record::dos_text() const { return program + " " + dos_arguments(); }

bool command_record::has_typed() const {
    for (const command_word& w : words)
        if (w.kind == word_kind::typed) return true;
    return false;
}

std::vector<std::string> command_record::host_argv() const {
    std::vector<std::string> argv{program_host.empty() ? program : program_host};
    // Without a host path the bare name becomes argv[0], to be looked up in PATH.
    for (const command_word& w : words) argv.push_back(host_word(w));
    return argv;
}

command_record command_for(const std::string& program) {
    command_record r;
    r.program = program;
    if (program.empty()) return r;
    std::string host;
    struct stat st;
    // A directory fails the regular file test and goes on to the name checks below.
    if (dos_to_host(program.c_str(), host) && ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        r.program_host = host;
        r.kind = program_kind_of(host);
        return r;
    }
    // "C:\GONE.EXE" keeps the default not_program here, while "unzip" passes on to become a host
    // command.
    if (names_dos_path(program) || program.find('/') != std::string::npos || is_document_name(program)) return r;
    r.kind = program_kind::host;
    return r;
}
