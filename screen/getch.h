#pragma once
// The one blocking key read, its two replaceable hooks and the help key.
#include <cstddef>
#include <iterator>

#include "screen/screeni.h"

using key_poll_function = key_code (*)();
using key_filter_function = key_code (*)(key_code);

// What get_key polls until it returns nonzero, once before each key wait (which sleeps until a key
// or a signal comes, so a hook is not asked again on a timer); poll_key by default.
extern key_poll_function key_poll_hook;
// Sees every key get_key is about to return and returns the key to use instead (maybe 0); none by
// default. Whoever sets it keeps the previous value and puts it back.
extern key_filter_function key_filter_hook;
// The key get_key_help answers with the help viewer; F1.
extern key_code help_key;
// The help viewer lives above this library: the programs install it at start-up. None means the
// help key does nothing (as when the help file cannot be opened).
extern void (*help_show_hook)(help_topic topic);

key_code get_key();
key_code get_key_help(help_topic topic);

// --- Resizes -----------------------------------------------------------------------------------
// A resize is no key: it never enters the keyboard buffer and a plain read lets it pass unseen. A
// dialog that lays itself out by the screen's size reads with a watch, which remembers the resize
// count it last drew at; such a read returns key_resize once for whatever changed since (also while
// a dialog on top had the keys), and the dialog takes the new size and draws itself again.
class resize_watch {
public:
    resize_watch();      // the size as it is now counts as drawn
    void drawn();        // the dialog has laid itself out at the size as it is now
    bool stale() const;  // the size has changed since
private:
    unsigned count_;
};
key_code get_key(resize_watch& watch);
key_code get_key_help(help_topic topic, resize_watch& watch);

// --- The mouse ---------------------------------------------------------------------------------
// A click is a shortcut for a key: a screen says which cells mean which key, and get_key returns
// that key as if it had been typed. Zones live in layers; every window opens a layer of its own
// and closing it takes its zones away, so a click only ever reaches the dialog on top. A click on
// no zone of the top layer does nothing (it never reaches a dialog underneath).
//
//   mouse_zone(2, 14, 18, 1, key_f12);              // a key label: clicking it is pressing F12
//   mouse_zone(2, 3, 76, 1, '3', key_enter);        // a line: a click selects, a double click runs
//
// Where a click means something no single key says (the field or list entry under it), the layer
// takes clicks: a click on none of its zones comes back as key_mouse, with mouse_last_click()
// telling where. The wheel gives the keys the layer names for it, or nothing.
//
// A layer that takes drags (the map preview, which the terminal then asks for drag reports) gets
// the left button's press on none of its zones, each move while it is held and its release as
// key_mouse_drag, with mouse_last_drag() telling where and which; other layers never see them.

// What get_key returns for a click the dialog reads itself (a word the keyboard never gives).
constexpr key_code key_mouse = 0xFF00;
// What it returns for a press, a move or a release on a layer that takes drags.
constexpr key_code key_mouse_drag = 0xFE00;
// What a read with a watch returns after a resize (see resize_watch).
constexpr key_code key_resize = 0xFD00;
// Words for events no key gives: each must mean one thing only, and none may be a key or a mouse
// word of the keyboard (scan codes 0xC0-0xDF). A new one joins this list.
constexpr key_code event_key_codes[] = {key_mouse, key_mouse_drag, key_resize};
constexpr bool event_key_codes_distinct() {
    for (size_t i = 0; i < std::size(event_key_codes); ++i) {
        if ((event_key_codes[i] & 0xFF) != 0 || (event_key_codes[i] >> 8) < 0xE0) return false;
        for (size_t j = 0; j < i; ++j)
            if (event_key_codes[i] == event_key_codes[j]) return false;
    }
    return true;
}
static_assert(event_key_codes_distinct(), "a word that stands for no key means one thing only");

struct mouse_click {
    int x = 0, y = 0;  // absolute screen cell
    bool double_click = false;
};

void mouse_layer_push();
void mouse_layer_pop();  // the base layer (the screen under every window) stays
// Cells x..x+width-1, y..y+height-1 (absolute) of the top layer mean `click`, and on the second
// press of a double click `double_click` (0: the second press does nothing). A zone added later
// wins where zones overlap.
void mouse_zone(int x, int y, int width, int height, key_code click, key_code double_click = 0);
void mouse_zones_clear();                           // the top layer's zones; its wheel keys and click taking stay
void mouse_wheel_keys(key_code up, key_code down);  // of the top layer; 0 for none
void mouse_take_clicks(bool on);                    // of the top layer
const mouse_click& mouse_last_click();              // the click that gave key_mouse

struct mouse_drag {
    enum phase_t : uint8_t { grip, move, release } phase = grip;
    int x = 0, y = 0;  // absolute screen cell; a move or release may lie beyond the screen
};
void mouse_take_drags(bool on);       // of the top layer
const mouse_drag& mouse_last_drag();  // the event that gave key_mouse_drag
// The key a mouse word of the keyboard stands for on the top layer; 0 when it means nothing here.
key_code mouse_key(uint16_t word);
