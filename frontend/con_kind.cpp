/*
 * Tells which of the three script kinds a file is, trying its name first and its text second, so a
 * recognised name settles the matter without the file being opened. The text test is one scoring
 * loop over lines: a stream and a block of bytes each supply it with their own line reader, and so
 * get the same verdict rules. read_word upper-cases what it takes, which lets the word lists be
 * matched by plain comparison.
 */
#include "frontend/con_kind.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/dos_files.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=CON_KIND";

namespace {

const char* const game_keywords[] = {"STATE", "MOVE", "INCLUDE", "ACTOR", "ACTION"};

// Entries must be upper case and at most 39 characters, as read_word delivers words that way;
// anything else would never match.
const char* const user_con_defines[] = {
    "CAMERASDESTRUCTABLE",
    "FREEZERHURTOWNER",
    "MAXPLAYERHEALTH",
    "MAXWATERFOUNTAINHEALTH",
    "YELLHURTSOUNDSTRENGTH",
    "YELLHURTSOUNDSTRENGTHMP",
    "MAXPLAYERATOMICHEALTH",
    "DOUBLEMAXPLAYERHEALTH",
    "STARTARMORHEALTH",
    "RETRIEVEDISTANCE",
    "SQUISHABLEDISTANCE",
    "DEFAULTVISIBILITY",
    "FROZENQUICKKICKDIST",
    "GENERICIMPACTDAMAGE",
    "SWEARFREQUENCY",
    "MAXPISTOLAMMO",
    "MAXSHOTGUNAMMO",
    "MAXCHAINGUNAMMO",
    "MAXRPGAMMO",
    "MAXHANDBOMBAMMO",
    "MAXSHRINKERAMMO",
    "MAXDEVISTATORAMMO",
    "MAXFREEZEAMMO",
    "MAXTRIPBOMBAMMO",
    "RESPAWNACTORTIME",
    "RESPAWNITEMTIME",
};

const char* const defs_con_defines[] = {
    "SECTOREFFECTOR", "ACTIVATOR",        "TOUCHPLATE",   "ACTIVATORLOCKED", "MUSICANDSFX",  "LOCATORS",
    "CYCLER",         "MASTERSWITCH",     "RESPAWN",      "GPSPEED",         "ARROW",        "FIRSTGUNSPRITE",
    "CHAINGUNSPRITE", "RPGSPRITE",        "FREEZESPRITE", "SHRINKERSPRITE",  "HEAVYHBOMB",   "TRIPBOMBSPRITE",
    "SHOTGUNSPRITE",  "DEVISTATORSPRITE", "HEALTHBOX",    "AMMOBOX",         "INVENTORYBOX", "FREEZEAMMO",
    "AMMO",           "BATTERYAMMO",
};

template <size_t N> bool in_list(const char* word, const char* const (&list)[N]) {
    for (const char* name : list)
        if (std::strcmp(word, name) == 0) return true;
    return false;
}

// Folds only a to z, so the locale has no say. A shorter text fails where its terminator meets a
// character of the longer one.
bool same_text_nocase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y) return false;
        if (x == 0) return true;
    }
}

}  // namespace

const char* read_word(const char* text, char* word) {
    // Read as unsigned, bytes above 127 end a word; as negative chars they would pass for blanks
    // below 33 and be skipped.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0 && *p < 33) ++p;
    int n = 0;
    // The rest of a longer word stays in the text, and a second call from the returned position
    // would give it as a word of its own.
    while (n < con_word_size - 1 && *p >= 33 && *p <= 122) {
        unsigned char c = *p++;
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        word[n++] = static_cast<char>(c);
    }
    word[n] = 0;
    return reinterpret_cast<const char*>(p);
}

namespace {

// The scoring of the first lines, one line loop for a stream and for bytes at hand: `next_line`
// fills a line buffer as fgets does (up to its line end, at most con_line_size - 1 characters,
// terminated) and is false at the end.
template <class NextLine> con_kind classify_lines(NextLine next_line) {
    uint16_t game = 0, user = 0, defs = 0;
    int lines = 0;
    char line[con_line_size];
    char word[con_word_size];
    // A line longer than the buffer comes in pieces, each counted as a line, so a binary file
    // costs at most 100 buffers' worth of reading.
    while (lines < con_max_lines && next_line(line)) {
        // A title line gives 30 points, enough alone to pass the 20 needed, and adding 100 to the
        // count makes this the last line read. Points from earlier lines still stand: 5 for
        // another kind spoil the verdict.
        if (std::strstr(line, "Duke Nukem 3D USER.CON file")) {
            user = static_cast<uint16_t>(user + 30);
            lines += 100;
        } else if (std::strstr(line, "Duke Nukem 3D .CON file") || std::strstr(line, "Duke Nukem 3D DEFS.CON file")) {
            defs = static_cast<uint16_t>(defs + 30);
            lines += 100;
        } else if (std::strstr(line, "Duke Nukem 3D GAME.CON file")) {
            game = static_cast<uint16_t>(game + 30);
            lines += 100;
        }
        const char* p = read_word(line, word);
        if (std::strcmp(word, "DEFINE") == 0) {
            // The name overwrites DEFINE in the same buffer; p points into the line, so it stays
            // valid.
            read_word(p, word);
            if (in_list(word, user_con_defines)) ++user;
            if (in_list(word, defs_con_defines)) ++defs;
        } else if (in_list(word, game_keywords)) {
            ++game;
        }
        ++lines;
    }
    // One kind must stand out clearly: 21 user defines with 4 game keywords give con_user, with 5
    // they give con_none.
    if (game > 20 && user < 5 && defs < 5) return con_game;
    if (game < 5 && user > 20 && defs < 5) return con_user;
    if (game < 5 && user < 5 && defs > 20) return con_defs;
    return con_none;
}

}  // namespace

con_kind classify_con_stream(FILE* file) {
    return classify_lines(
        [file](char(&line)[con_line_size]) { return std::fgets(line, con_line_size, file) != nullptr; });
}

con_kind classify_con_head(const char* data, size_t size) {
    size_t at = 0;
    return classify_lines([&](char(&line)[con_line_size]) {
        if (at >= size) return false;
        // Leaves a byte for the terminator. For "AB\nC" the first call copies 3 bytes with the
        // line end, the second the single C, the third reports the end.
        const size_t room = std::min(size - at, static_cast<size_t>(con_line_size - 1));
        const void* end = std::memchr(data + at, '\n', room);
        const size_t n = end ? static_cast<size_t>(static_cast<const char*>(end) - (data + at)) + 1 : room;
        std::memcpy(line, data + at, n);
        line[n] = '\0';
        at += n;
        return true;
    });
}

con_kind classify_con_name(const char* path) {
    const char* name = path;
    // The colon counts as a separator too, so "C:USER.CON" gives USER.CON. A path ending in a
    // separator leaves an empty name and con_none.
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    if (same_text_nocase(name, "game.con")) return con_game;
    if (same_text_nocase(name, "user.con")) return con_user;
    if (same_text_nocase(name, "defs.con")) return con_defs;
    return con_none;
}

con_kind classify_con_file(const char* path) {
    if (const con_kind by_name = classify_con_name(path); by_name != con_none) return by_name;
    FILE* file = dos_fopen(path, "r");
    if (file == nullptr) return con_none;
    con_kind kind = classify_con_stream(file);
    std::fclose(file);
    return kind;
}
