// The map library's index on a generated collection, its cache, the verdicts and release texts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "files/con_words.h"
#include "files/dir_util.h"
#include "files/map_verdict.h"
#include "files/release_text.h"
#include "frontend/library_index.h"
#include "frontend/library_settings.h"
#include "frontend/library_view.h"
#include "frontend/settings.h"
#include "platform/video.h"
#include "screen/getch.h"
#include "screen/screen.h"
#include "tests/unit/support/map_builder.h"
#include "tests/unit/support/screen_dump.h"
#include "tests/unit/support/scripted_keys.h"
#include "tests/unit/support/temp_drives.h"
#include "tests/unit/support/text_screen.h"

namespace {

namespace fs = std::filesystem;

// A grid of so many columns and one row has one sector for each column. Equal arguments give equal
// bytes, and the collection relies on that for its duplicates.
std::string map_of(int columns, int version = 7) { return map_file_bytes(map_grid(columns, 1, 512, version)); }

// Every file of the collection gets a time well in the past, as files that have settled do.
void age(const temp_tree& tree, const std::string& relative, int minutes_ago) {
    // Writing a file sets its time to now, so this has to come after the write. Tests that change
    // a file use 5 minutes where the collection used 10, which also makes the new time differ from
    // the cached one.
    fs::last_write_time(tree.host(relative), fs::file_time_type::clock::now() - std::chrono::minutes(minutes_ago));
}

// Builds the collection anew for each test, so a test may change or delete files freely. LIB is
// the folder that gets indexed. SRC lies beside it and holds only what goes into the packages, so
// its loose maps never show up as rows.
class library_collection : public ::testing::Test {
protected:
    void SetUp() override {
        mount_drives("C=" + tree.root());
        settings_reset_defaults();
        // The text shares the map's stem, and that is how the map gets its title and author. The
        // long name with a blank also makes the index keep the host name apart from the 8.3 path.
        tree.write("LIB/v7 room.map", map_of(2));
        tree.write("LIB/v7 room.txt", "Title : Room Seven\r\nAuthor: Ann\r\n");
        tree.write("LIB/V8.MAP", map_of(1, 8));
        tree.write("LIB/V9.MAP", map_of(1, 9));
        // Five bytes that are no map: the file must still get a row, with a problem in place of
        // its facts.
        tree.write("LIB/BROKEN.MAP", "hello");
        tree.write("LIB/sub/COPY.MAP", map_of(2));
        tree.write("SRC/README.TXT", "Title of level ..... : Packed\nAuthor(s) = Bob\n");
        tree.write("SRC/A.MAP", map_of(2));
        tree.write("SRC/B.MAP", map_of(3));
        tree.write("SRC/C.MAP", map_of(1));
        // The last setvar is a real command, so CONS.ZIP gets an EDuke32 verdict, although the
        // same C.MAP is fit for DOS in NOTEXT.ZIP.
        tree.write("SRC/GAME.CON", "// setvar in a comment does not count\nactor APLAYER\nsetvar TEMP 1\nenda\n");
        zip("LIB/PACK.ZIP", "README.TXT A.MAP B.MAP");
        zip("LIB/NOTEXT.ZIP", "C.MAP");
        zip("LIB/CONS.ZIP", "C.MAP GAME.CON");
        // A package without a map gives no row, but it still has to be opened to find that out, so
        // it counts among the files read.
        zip("LIB/TXTONLY.ZIP", "README.TXT");
        zip("SRC/WHOLE.ZIP", "README.TXT A.MAP");
        // A zip's directory stands at its end, so the first half of the file has lost it and the
        // package cannot be listed.
        const std::string whole = tree.read("SRC/WHOLE.ZIP");
        tree.write("LIB/CUT.ZIP", whole.substr(0, whole.size() / 2));
        for (const char* f :
             {"LIB/v7 room.map", "LIB/v7 room.txt", "LIB/V8.MAP", "LIB/V9.MAP", "LIB/BROKEN.MAP", "LIB/sub/COPY.MAP",
              "LIB/PACK.ZIP", "LIB/NOTEXT.ZIP", "LIB/CONS.ZIP", "LIB/TXTONLY.ZIP", "LIB/CUT.ZIP"})
            age(tree, f, 10);
    }
    // Runs the zip program from inside SRC, so members are stored under their bare names. The
    // members are left unquoted for the shell to split into several arguments. A failed ASSERT
    // leaves only this helper, not the test that called it.
    void zip(const std::string& archive, const std::string& members) {
        const std::string command = "cd '" + tree.host("SRC") + "' && zip -q '" + tree.host(archive) + "' " + members;
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Builds the index to its end and writes the cache.
    void build(library_index& index) {
        // The empty tile_set is the same in every build, so the art cannot be the cause when a
        // later build reads files again.
        index.start({"C:\\LIB\\"}, tile_set{}, cache);
        // step does a part of the work and returns true while more is left, so the index is
        // complete only when it returns false.
        while (index.step(1000)) {}
        ASSERT_EQ(index.save(), 0);
    }
    temp_tree tree;
    // The cache lies at the root of the drive, outside LIB, so the walk does not meet it. Tests
    // reach it on the host as MUVOLIB.IDX.
    const std::string cache = "C:\\MUVOLIB.IDX";
};

// What a line of the index must hold. member is empty for a map that is a file of its own, and for
// a package that could not be listed.
struct row {
    std::string name, member, title, author;
    int version, sectors;
    std::string verdict;
    bool duplicate, problem;
};

// The duplicates come from equal map bytes: A.MAP, COPY.MAP and "v7 room.map" are all map_of(2),
// and C.MAP is in two packages, while B.MAP with 3 sectors stands alone. PACK.ZIP gives a row for
// each of its maps, both with the title and author of its one README. TXTONLY.ZIP has no row.
TEST_F(library_collection, gives_the_expected_table_row_by_row) {
    library_index index;
    build(index);
    // In the order of their DOS paths.
    const row expected[] = {
        {"BROKEN.MAP", "", "", "", 0, 0, "cannot be read", false, true},
        {"CONS.ZIP", "C.MAP", "", "", 7, 1, "EDuke32: CON uses EDuke32 commands", true, false},
        {"CUT.ZIP", "", "", "", 0, 0, "cannot be read", false, true},
        {"NOTEXT.ZIP", "C.MAP", "", "", 7, 1, "DOS+EDuke32", true, false},
        {"PACK.ZIP", "A.MAP", "Packed", "Bob", 7, 2, "DOS+EDuke32", true, false},
        {"PACK.ZIP", "B.MAP", "Packed", "Bob", 7, 3, "DOS+EDuke32", false, false},
        {"COPY.MAP", "", "", "", 7, 2, "DOS+EDuke32", true, false},                  // SUB\COPY.MAP
        {"v7 room.map", "", "Room Seven", "Ann", 7, 2, "DOS+EDuke32", true, false},  // V7R~....MAP
        {"V8.MAP", "", "", "", 8, 1, "EDuke32: v8 map", false, false},
        {"V9.MAP", "", "", "", 9, 1, "EDuke32: v9 map", false, false},
    };
    const std::vector<library_entry>& got = index.entries();
    // Stops here if the counts differ, since the loop uses one index for both lists.
    ASSERT_EQ(got.size(), std::size(expected));
    for (size_t i = 0; i < got.size(); ++i) {
        const row& r = expected[i];
        const library_entry& e = got[i];
        SCOPED_TRACE(e.dos_path + " " + e.member);
        EXPECT_EQ(e.host_name, r.name);
        EXPECT_EQ(e.member, r.member);
        EXPECT_EQ(e.title, r.title);
        EXPECT_EQ(e.author, r.author);
        EXPECT_EQ(e.version, r.version);
        EXPECT_EQ(e.sectors, r.sectors);
        EXPECT_EQ(e.verdict, r.verdict);
        EXPECT_EQ(e.duplicate, r.duplicate);
        // Only the presence of a problem is compared here; the test of hostile packages looks at
        // the wording.
        EXPECT_EQ(!e.problem.empty(), r.problem) << e.problem;
    }
}

TEST_F(library_collection, a_fresh_cache_reads_nothing_and_a_touched_file_alone_is_read_again) {
    library_index first;
    build(first);

    // The count is global and goes on from one index to the next, so it is set to zero after the
    // first build. The second build must leave it there, which lets the third be measured without
    // another reset.
    library_files_read = 0;
    library_index second;
    build(second);
    EXPECT_TRUE(second.cache_used());
    EXPECT_EQ(library_files_read, 0u);
    EXPECT_EQ(second.entries().size(), first.entries().size());

    // The new map has 4 sectors instead of 1, so the row itself shows that it was read again and
    // not taken from the cache.
    tree.write("LIB/V9.MAP", map_of(4, 9));
    age(tree, "LIB/V9.MAP", 5);
    library_index third;
    build(third);
    EXPECT_EQ(library_files_read, 1u);
    const auto v9 = std::find_if(third.entries().begin(), third.entries().end(),
                                 [](const library_entry& e) { return e.host_name == "V9.MAP"; });
    ASSERT_NE(v9, third.entries().end());
    EXPECT_EQ(v9->sectors, 4);

    // A file gone is gone from the index; its text changed, a map is read again.
    fs::remove(tree.host("LIB/V8.MAP"));
    tree.write("LIB/v7 room.txt", "Title: Room Seven, again\n");
    age(tree, "LIB/v7 room.txt", 5);
    // The third build left the count at 1. The removed V8.MAP costs no reading, so the one file
    // read now is the map whose text changed.
    library_files_read = 0;
    library_index fourth;
    build(fourth);
    EXPECT_EQ(library_files_read, 1u);
    EXPECT_EQ(fourth.entries().size(), first.entries().size() - 1);
}

// Three kinds of damage: a file cut short, one that was never a cache, and one of the right length
// with a single bit flipped at byte 40, which no check of the size would notice.
TEST_F(library_collection, a_damaged_or_foreign_cache_is_rebuilt) {
    library_index first;
    build(first);
    const std::string whole = tree.read("MUVOLIB.IDX");
    const std::string damaged[] = {
        whole.substr(0, whole.size() / 2), "not a cache at all",
        whole.substr(0, 40) + std::string(1, static_cast<char>(whole[40] ^ 1)) + whole.substr(41)};
    for (const std::string& bytes : damaged) {
        // build saves a good cache at its end, so the damaged bytes have to be written again for
        // each case.
        tree.write("MUVOLIB.IDX", bytes);
        library_files_read = 0;
        library_index again;
        build(again);
        EXPECT_FALSE(again.cache_used());
        // Five loose maps, BROKEN.MAP among them, and five packages. Texts beside maps are not
        // counted, and the number of rows is ten too only because PACK.ZIP has two and TXTONLY.ZIP
        // none.
        EXPECT_EQ(library_files_read, 10u);  // every map and package, the text-only package too
        EXPECT_EQ(again.entries().size(), first.entries().size());
    }
}

TEST_F(library_collection, stopping_keeps_what_was_read) {
    library_index index;
    index.start({"C:\\LIB\\"}, tile_set{}, cache);
    // One limited step leaves the walk unfinished, so there are some rows but fewer than the full
    // ten. stop must keep them and end the running state.
    index.step(1000, 4);
    index.stop();
    EXPECT_FALSE(index.running());
    EXPECT_FALSE(index.entries().empty());
    EXPECT_LT(index.entries().size(), 10u);
}

TEST_F(library_collection, an_unreadable_folder_and_a_link_loop_do_not_stop_the_walk) {
    // The link leads from inside LIB back to LIB. If the walk followed it round, the same maps
    // would come up again and again, and the count below would not be 11.
    fs::create_directory_symlink(tree.host("LIB"), tree.host("LIB/sub/loop"));
    tree.mkdir("LIB/locked");
    fs::permissions(tree.host("LIB/locked"), fs::perms::none);
    tree.write("LIB/ctl\x01name.map", map_of(1));
    age(tree, "LIB/ctl\x01name.map", 10);
    library_index index;
    build(index);
    // The permissions go back before any check, so the folder can be listed and removed with the
    // rest of the tree. An ASSERT that fails in build returns only from build, so this line is
    // still reached.
    fs::permissions(tree.host("LIB/locked"), fs::perms::owner_all);
    EXPECT_EQ(index.entries().size(), 11u);
    // The superuser may read a folder whatever its permissions, so the count of unreadable ones is
    // checked for other users only.
    const bool root = geteuid() == 0;
    if (!root) { EXPECT_EQ(index.folders_unreadable(), 1u); }
    const auto ctl = std::find_if(index.entries().begin(), index.entries().end(),
                                  [](const library_entry& e) { return e.host_name == "ctl\x01name.map"; });
    ASSERT_NE(ctl, index.entries().end());
    // The line's first column is skipped, and the next 12 are the name, with its control byte 0x01
    // shown as a question mark.
    EXPECT_EQ(library_line(*ctl).substr(1, 12), "ctl?name.map");
}

// The files under the tree, to see that an index unpacks nothing to disk.
std::vector<std::string> files_under(const temp_tree& tree) {
    // Folders are listed as well as files. The iterator gives no fixed order, so the names are
    // sorted to let two lists be compared.
    std::vector<std::string> names;
    for (const auto& f : fs::recursive_directory_iterator(tree.root())) names.push_back(f.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The offset of the first central directory entry of a package.
size_t central_entry(const std::string& zip) { return zip.find("PK\x01\x02"); }

// Each package fails, or is large, in its own way. For each of them the row must keep what could
// be learned, say why the rest is lacking, and leave the other files' rows in place.
TEST_F(library_collection, hostile_packages_show_what_was_read_and_why_not_and_the_walk_goes_on) {
    // 50 MB of one byte packs to some 50 KB: more than the library unpacks of one package.
    ASSERT_EQ(std::system(("head -c 50000000 /dev/zero > '" + tree.host("SRC/BOMB.MAP") + "'").c_str()), 0);
    zip("LIB/BOMB.ZIP", "README.TXT BOMB.MAP");
    // The big source file has done its work once it is packed, and the later packages are made
    // from the same folder.
    fs::remove(tree.host("SRC/BOMB.MAP"));
    // 4 MB whose directory entry claims 100 bytes: unpacking stops at the claim.
    ASSERT_EQ(std::system(("head -c 4000000 /dev/zero > '" + tree.host("SRC/LIAR.MAP") + "'").c_str()), 0);
    zip("LIB/LIAR.ZIP", "LIAR.MAP");
    fs::remove(tree.host("SRC/LIAR.MAP"));
    std::string liar = tree.read("LIB/LIAR.ZIP");
    const size_t entry = central_entry(liar);
    ASSERT_NE(entry, std::string::npos);
    // The unpacked size stands at offset 24 of a directory entry as four bytes, lowest first, so
    // 0x64 claims 100. The length is given to the string because the zero bytes would otherwise
    // end it. The packed size is left alone, so the data still runs on past the claim.
    liar.replace(entry + 24, 4, std::string("\x64\0\0\0", 4));
    tree.write("LIB/LIAR.ZIP", liar);
    // Encrypted: nothing can be unpacked, but the directory's CRC still finds the map's copies.
    const std::string secret =
        "cd '" + tree.host("SRC") + "' && zip -q -P secret '" + tree.host("LIB/SECRET.ZIP") + "' README.TXT A.MAP";
    ASSERT_EQ(std::system(secret.c_str()), 0);
    // Thousands of entries besides the map.
    const std::string many = "cd '" + tree.host("SRC") +
        "' && mkdir junk && for i in $(seq 6000); do : > junk/$i.dat; " + "done && zip -q -r '" +
        tree.host("LIB/MANY.ZIP") + "' junk A.MAP README.TXT";
    ASSERT_EQ(std::system(many.c_str()), 0);
    for (const char* f : {"LIB/BOMB.ZIP", "LIB/LIAR.ZIP", "LIB/SECRET.ZIP", "LIB/MANY.ZIP"}) age(tree, f, 10);

    // The list is taken after the packages are in place and before the first build, so the cache
    // does not exist yet and is added by hand. Anything unpacked and left under the tree would
    // make the lists differ.
    std::vector<std::string> before = files_under(tree);
    before.push_back(tree.host("MUVOLIB.IDX"));
    std::sort(before.begin(), before.end());
    library_index index;
    build(index);
    EXPECT_EQ(files_under(tree), before) << "only the cache is written";

    // BOMB.MAP is refused for its size, but the README beside it is read, so the title is still
    // there. In SECRET.ZIP the text is encrypted too, and the title stays empty.
    const struct {
        const char* name;
        const char* member;
        const char* title;
        const char* verdict;
        const char* problem;  // a part of it
        bool duplicate;
    } cases[] = {
        {"BOMB.ZIP", "BOMB.MAP", "Packed", "not read", "BOMB.MAP unpacks to 50,000,000 bytes", false},
        {"LIAR.ZIP", "LIAR.MAP", "", "cannot be read", "LIAR.MAP is longer than its entry says", false},
        {"SECRET.ZIP", "A.MAP", "", "cannot be read", "A.MAP in the package is encrypted", true},
        {"MANY.ZIP", "A.MAP", "Packed", "DOS+EDuke32", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto e = std::find_if(index.entries().begin(), index.entries().end(),
                                    [&](const library_entry& e) { return e.host_name == c.name; });
        ASSERT_NE(e, index.entries().end());
        EXPECT_EQ(e->member, c.member);
        EXPECT_EQ(e->title, c.title);
        EXPECT_EQ(e->verdict, c.verdict);
        // An empty text means there must be no problem at all. Searching for it would not do,
        // because an empty string is found in any text.
        if (c.problem[0] == '\0')
            EXPECT_EQ(e->problem, "");
        else
            EXPECT_NE(e->problem.find(c.problem), std::string::npos) << e->problem;
        EXPECT_EQ(e->duplicate, c.duplicate);
    }
    // The loop above has already made sure that this row exists. Its problem must name the release
    // text as well as the map.
    const auto secret_entry = std::find_if(index.entries().begin(), index.entries().end(),
                                           [](const library_entry& e) { return e.host_name == "SECRET.ZIP"; });
    EXPECT_NE(secret_entry->problem.find("release text: README.TXT in the package is encrypted"), std::string::npos);
    EXPECT_EQ(index.entries().size(), 14u) << "the ten of the collection and the four";
}

// 1024 sectors, 8192 walls and 4096 sprites still pass for DOS, and one sector or sprite more does
// not. The installed art covers tiles 0 to 99 and the brought art 100 to 199, so {1, 150, 250,
// 260} lacks 3 tiles with the installed art alone, and {1, 150, 250} with both lacks only 250. Too
// many sectors for version 8, or a version 6 map, leaves no program at all.
TEST(library_verdict, from_the_map_facts_art_and_con) {
    tile_set art;
    art.add_range(0, 99);
    tile_set brought;
    brought.add_range(100, 199);
    struct verdict_case {
        int version, sectors, walls, sprites;
        std::vector<int> tiles;
        bool with_art, with_brought;
        std::string con;
        std::string text;
    } cases[] = {
        {7, 10, 40, 5, {1, 2}, true, false, "", "DOS+EDuke32"},
        {7, 1024, 8192, 4096, {}, true, false, "", "DOS+EDuke32"},
        {7, 1025, 40, 5, {}, true, false, "", "EDuke32: 1,025 sectors"},
        {7, 10, 5100 * 2, 5, {}, true, false, "", "EDuke32: 10,200 walls"},
        {7, 10, 40, 4097, {}, true, false, "", "EDuke32: 4,097 sprites"},
        {9, 10, 40, 5, {}, true, false, "", "EDuke32: v9 map"},
        {8, 5000, 40, 5, {}, true, false, "", "none: 5,000 sectors"},
        {6, 10, 40, 5, {}, true, false, "", "none: v6 map"},
        {7, 10, 40, 5, {1, 150, 250, 260}, true, false, "", "none: needs 3 tiles of its own"},
        {7, 10, 40, 5, {1, 150, 250}, true, true, "", "none: needs 1 tile of its own"},
        {7, 10, 40, 5, {1, 150}, true, true, "", "DOS+EDuke32"},
        {7, 10, 40, 5, {5000}, false, false, "", "DOS+EDuke32"},  // no installed art: tiles not judged
        {7, 10, 40, 5, {}, true, false, "setvar", "EDuke32: CON uses EDuke32 commands"},
    };
    for (const verdict_case& c : cases) {
        map_verdict_input in;
        in.version = c.version;
        in.sectors = c.sectors;
        in.walls = c.walls;
        in.sprites = c.sprites;
        in.tiles = c.tiles;
        // A null pointer means the set is not known, which differs from an empty set: with no
        // installed art, tile 5000 is not held against the map.
        in.installed = c.with_art ? &art : nullptr;
        in.brought = c.with_brought ? &brought : nullptr;
        in.eduke32_command = c.con;
        EXPECT_EQ(map_verdict_of(in).text, c.text) << c.text;
    }
}

// The search gives the first command it meets, or an empty string. Case matters, so SETVAR is an
// ordinary name, and a block comment hides words on all of its lines.
TEST(library_con_words, finds_commands_outside_comments_and_case) {
    const struct {
        const char* text;
        const char* found;
    } cases[] = {
        {"actor APLAYER\nifrnd 3 sound PISTOL\nenda\n", ""},
        {"gamevar TEMP 0 0\n", "gamevar"},
        {"// onevent in a line comment\n/* setvar\nin a block */ state foo ends\n", ""},
        {"define SETVAR 3\n", ""},
        {"onevent EVENT_GAME\nendevent", "onevent"},
    };
    for (const auto& c : cases) EXPECT_EQ(con_first_eduke32_command(c.text, std::strlen(c.text)), c.found) << c.text;
    // A command added to the list has to go in its place by byte order, or this fails.
    EXPECT_TRUE(std::is_sorted(eduke32_only_commands, eduke32_only_commands + eduke32_only_command_count,
                               [](const char* a, const char* b) { return std::strcmp(a, b) < 0; }));
}

// Dots, blanks and a leading star around the label are ignored, and a colon, equals sign or dash
// may follow it. "Title screen shows" has no such sign and is not a title, nor is "Titles:", while
// "Authors:" does count. The UTF-16 row is a two-byte mark and eight characters of two bytes, 18
// in all, with the length given because of its zero bytes.
TEST(library_release_text, reads_the_fields_in_their_many_spellings_and_encodings) {
    const struct {
        std::string text;
        std::string title, author;
    } cases[] = {
        {"Title                   : Hollywood Holocaust\r\nAuthor                  : Someone\r\n",
         "Hollywood Holocaust", "Someone"},
        {"TITLE OF LEVEL....: Big City\nAUTHOR(S)...: A & B\n", "Big City", "A & B"},
        {"  * Level name = Night\n  * Created by - Me\n", "Night", "Me"},
        {"Title screen shows a logo\nAuthors: Two\n", "", "Two"},
        {"Titles: none\n", "", ""},
        {"Title: Caf\xC3\xA9\n", "Caf\x82", ""},                         // UTF-8, shown in CP437
        {"Title: Caf\x82\n", "Caf\x82", ""},                             // CP437 as DOS wrote it
        {std::string("\xFF\xFET\0i\0t\0l\0e\0:\0 \0X\0", 18), "X", ""},  // UTF-16
        {"Title: bell\x07 here\n", "bell here", ""},
    };
    for (const auto& c : cases) {
        release_fields f;
        std::string reason;
        ASSERT_TRUE(release_text_read(c.text.data(), c.text.size(), f, reason)) << c.text;
        EXPECT_EQ(f.title, c.title) << c.text;
        EXPECT_EQ(f.author, c.author) << c.text;
    }
    release_fields f;
    std::string reason;
    // Zero bytes without a UTF-16 mark make the text binary, and the reading fails with a reason
    // instead of empty fields.
    EXPECT_FALSE(release_text_read("MZ\0\0\x90", 5, f, reason));
    EXPECT_EQ(reason, "the text is binary");
}

// Words are split at blanks and may each match a different field: "JANE dx" takes one from the
// author and one from the name. Case is ignored, and an empty filter matches everything.
TEST(library_filter, every_word_must_match_name_title_or_author) {
    library_entry e;
    e.host_name = "My DX Conam Level.map";
    e.title = "Conam";
    e.author = "Jane Mapper";
    for (const char* yes : {"", "conam", "JANE dx", "  level   mapper "}) EXPECT_TRUE(library_matches(e, yes)) << yes;
    for (const char* no : {"bob", "conam bob"}) EXPECT_FALSE(library_matches(e, no)) << no;
}

TEST(library_settings_key, is_written_only_when_set) {
    temp_tree tree;
    mount_drives("C=" + tree.root());
    // The settings file and the cache are found beside the program, so this path puts MUVO.DAT and
    // MUVOLIB.IDX at the root of the test drive.
    set_own_program_path("C:\\MUVO.EXE");
    settings_reset_defaults();
    // 0 writes the settings and 1 reads them back.
    ASSERT_EQ(rw_settings(0), 0);
    const std::string without = tree.read("MUVO.DAT");
    EXPECT_EQ(without.find("Library_folders"), std::string::npos);

    std::snprintf(library_folders, sizeof library_folders, "C:\\MAPS;C:\\MORE");
    ASSERT_EQ(rw_settings(0), 0);
    const std::string with = tree.read("MUVO.DAT");
    // Comparing the whole file shows that the folders add one line at the end and change nothing
    // before it.
    EXPECT_EQ(with, without + "Library_folders=C:\\MAPS;C:\\MORE\r\n");
    // Clears the folders in memory, so that the value checked below can only have come from the
    // file.
    settings_reset_defaults();
    ASSERT_EQ(rw_settings(1), 0);
    EXPECT_STREQ(library_folders, "C:\\MAPS;C:\\MORE");
    EXPECT_EQ(library_roots(library_folders), (std::vector<std::string>{"C:\\MAPS\\", "C:\\MORE\\"}));
    EXPECT_EQ(library_cache_path(), "C:\\MUVOLIB.IDX");
    // The settings and the program path are global, so they are put back for the tests that
    // follow.
    settings_reset_defaults();
    set_own_program_path("");
}

}  // namespace

namespace {

std::vector<std::string> library_frames;  // the whole screen at each key read, row by row joined

// Stands in as the key filter, which takes a plain function, so the frames are kept in a global
// list. The key is passed on unchanged, and the view behaves as it would without the hook.
key_code library_frame(key_code key) {
    library_frames.push_back(screen_text(screen_rows()));
    return key;
}

// The line `row` of a frame.
std::string frame_line(const std::string& frame, int row) {
    size_t at = 0;
    for (int r = 0; r < row && at != std::string::npos; ++r) at = frame.find('\n', at) + 1;
    if (at == 0 && row > 0) return "";
    // Nothing follows the last line, so find gives npos there and substr takes all that is left.
    return frame.substr(at, frame.find('\n', at) - at);
}

}  // namespace

// The view takes a tall terminal's height, its key line on the last row; 25 rows again after.
TEST_F(library_collection, the_view_takes_the_height_of_the_terminal) {
    std::strcpy(library_folders, "C:\\LIB");
    for (int lines : {25, 40, 60}) {
        SCOPED_TRACE(lines);
        reset_text_screen();
        // The height is set before the view opens, so this tests the layout at opening; the next
        // test changes it while the view is open.
        video_set_terminal_lines(lines);
        library_frames.clear();
        key_filter_hook = library_frame;
        {
            // The first Esc may stop the reading; the next one closes the view.
            scripted_keys keys{key_esc, key_esc};
            library_view();
        }
        // Cleared before the first ASSERT, which would otherwise leave the test with the hook
        // still set for those that follow.
        key_filter_hook = nullptr;
        ASSERT_FALSE(library_frames.empty());
        const std::string& last = library_frames.back();
        // The joined rows have no line break after the last one, so a screen of 40 lines holds 39.
        EXPECT_EQ(static_cast<int>(std::count(last.begin(), last.end(), '\n')), lines - 1) << last;
        EXPECT_NE(frame_line(last, lines - 1).find("Esc:"), std::string::npos)
            << "the key line on the last row" << last;
        EXPECT_EQ(screen_rows(), 25);
    }
    video_set_terminal_lines(25);
    library_folders[0] = '\0';
}

// A resize while the view is open lays it out at the new height, the bar on the same map (the
// detail line names it), the key line on the new last row.
TEST_F(library_collection, a_resize_redraws_the_view_at_the_new_height_with_the_bar_kept) {
    std::strcpy(library_folders, "C:\\LIB");
    reset_text_screen();
    library_frames.clear();
    key_filter_hook = library_frame;
    {
        // F1 is there to have a frame taken at each height. The two Downs are frames 0 and 1, and
        // the F1 reads are frames 2 to 5, at 25, 40, 60 and 25 rows, since a resize adds no frame
        // of its own.
        scripted_keys keys{key_down, key_down,      key_f1, resize_to(40), key_f1, resize_to(60),
                           key_f1,   resize_to(25), key_f1, key_esc,       key_esc};
        library_view();
    }
    key_filter_hook = nullptr;
    // Two Downs, four F1 and at least one Esc.
    ASSERT_GE(library_frames.size(), 7u);
    const int rows[] = {25, 40, 60, 25};
    const std::string& before = library_frames[2];
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i]);
        const std::string& f = library_frames[2 + i];
        EXPECT_EQ(static_cast<int>(std::count(f.begin(), f.end(), '\n')), rows[i] - 1) << f;
        EXPECT_NE(frame_line(f, rows[i] - 1).find("Esc:"), std::string::npos) << "the key line on the last row" << f;
        // The detail line is just above the key line: row 23 of 25, row 38 of 40. If it reads the
        // same at each height, the bar is still on the same map.
        EXPECT_EQ(frame_line(f, rows[i] - 2), frame_line(before, 23)) << "the bar on the same map" << f;
    }
    // Had the bar stayed on the first map, a view that put it back to the top at each resize would
    // pass the loop above.
    EXPECT_NE(frame_line(before, 23), frame_line(library_frames[0], 23)) << "the bar had moved";
    EXPECT_EQ(screen_rows(), 25);
    video_set_terminal_lines(25);
    library_folders[0] = '\0';
}
