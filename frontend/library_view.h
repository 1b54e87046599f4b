#pragma once
// The map library on screen: every map and package of the library folders in one list with
// columns, filtered as you type, sorted by any column, previewed, played through the quick run's
// slot, or put into a map slot.
#include <string>
#include <vector>

#include "frontend/library_index.h"
#include "screen/screeni.h"

// Alt-L on the main screen.
constexpr key_code library_key = 0x2600;
constexpr const char library_label[] = "A-L:Map library";
constexpr help_topic library_topic = 700;

// Opens the library until Esc. The index is brought up to date while it is open.
void library_view();

// The columns, in screen order; a sort goes by one of them.
enum library_column : int {
    col_name,
    col_title,
    col_version,
    col_sectors,
    col_walls,
    col_plays,
    col_date,
    col_size,
    library_column_count
};

// The part of the view that needs no screen: which entries a filter keeps, in which order.
struct library_order {
    library_column column = col_name;
    bool descending = false;
    bool duplicates_only = false;  // only maps with a copy, the copies next to each other
};
// Whether an entry matches every word of `filter` (case ignored) in its name, title or author.
bool library_matches(const library_entry& e, const std::string& filter);
// The indices of `entries` that the filter keeps, sorted.
std::vector<size_t> library_select(const std::vector<library_entry>& entries, const std::string& filter,
                                   const library_order& order);
// One list line of 79 columns as the screen shows it (CP437 bytes).
std::string library_line(const library_entry& e);
