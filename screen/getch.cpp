#include "screen/getch.h"

#include <cstddef>
#include <vector>

#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=GETCH";

key_poll_function key_poll_hook = poll_key;
key_filter_function key_filter_hook = nullptr;
key_code help_key = key_f1;
void (*help_show_hook)(help_topic topic) = nullptr;

namespace {

// The one read loop; with a watch, a resize since it last drew ends it as key_resize.
key_code read_key(resize_watch* watch) {
    key_code key;
    for (;;) {
        if (watch && watch->stale()) {
            watch->drawn();
            return key_resize;
        }
        key = key_poll_hook ? key_poll_hook() : poll_key();
        if (key && is_mouse_word(key)) {
            key = mouse_key(key);
            if (!key) continue;  // a click on nothing: read on, more may be waiting
        }
        if (key) break;
        // Keys only arrive through the wait, so it may sleep until one does; a resize counted
        // meanwhile (the poll hook may have taken one in) ends a watching read first.
        if (!watch || !watch->stale()) key_wait(key_wait_forever);
    }
    if (key_filter_hook) key = key_filter_hook(key);
    return key;
}

key_code read_key_help(help_topic topic, resize_watch* watch) {
    for (;;) {
        key_code key = read_key(watch);
        if (key == 0 || key != help_key) return key;
        if (help_show_hook) help_show_hook(topic);
    }
}

}  // namespace

key_code get_key() { return read_key(nullptr); }
key_code get_key(resize_watch& watch) { return read_key(&watch); }
key_code get_key_help(help_topic topic) { return read_key_help(topic, nullptr); }
key_code get_key_help(help_topic topic, resize_watch& watch) { return read_key_help(topic, &watch); }

resize_watch::resize_watch() : count_(bios_resize_count()) {}
void resize_watch::drawn() { count_ = bios_resize_count(); }
bool resize_watch::stale() const { return count_ != bios_resize_count(); }

namespace {

struct zone {
    int x, y, width, height;
    key_code click, double_click;
};

struct layer {
    std::vector<zone> zones;
    key_code wheel_up = 0, wheel_down = 0;
    bool takes_clicks = false;
    bool takes_drags = false;
};

std::vector<layer> layers(1);
size_t last_press_depth = 0;  // how many layers there were at the last press
mouse_click last_click;
mouse_drag last_drag;

bool inside(const zone& z, int x, int y) { return x >= z.x && x < z.x + z.width && y >= z.y && y < z.y + z.height; }

}  // namespace

void mouse_layer_push() { layers.emplace_back(); }

void mouse_layer_pop() {
    if (layers.size() > 1) layers.pop_back();
}

void mouse_zone(int x, int y, int width, int height, key_code click, key_code double_click) {
    if (width <= 0 || height <= 0) return;
    layers.back().zones.push_back({x, y, width, height, click, double_click});
}

void mouse_zones_clear() { layers.back().zones.clear(); }

void mouse_wheel_keys(key_code up, key_code down) {
    layers.back().wheel_up = up;
    layers.back().wheel_down = down;
}

void mouse_take_clicks(bool on) { layers.back().takes_clicks = on; }

const mouse_click& mouse_last_click() { return last_click; }

void mouse_take_drags(bool on) { layers.back().takes_drags = on; }

const mouse_drag& mouse_last_drag() { return last_drag; }

key_code mouse_key(uint16_t word) {
    mouse_report r;
    if (!mouse_report_of(word, &r)) return 0;
    const layer& top = layers.back();
    if (r.kind == mouse_report::wheel_up) return top.wheel_up;
    if (r.kind == mouse_report::wheel_down) return top.wheel_down;
    if (r.kind == mouse_report::drag || r.kind == mouse_report::release) {
        // The old protocol's release names no button (3).
        const bool left = r.button == 0 || (r.kind == mouse_report::release && r.button == 3);
        if (!top.takes_drags || !left) return 0;
        last_drag = {r.kind == mouse_report::drag ? mouse_drag::move : mouse_drag::release, r.column, r.row};
        return key_mouse_drag;
    }
    if (r.button != 0) return 0;  // only the left button clicks
    // The second press of a double click belongs to where the first one went: when that closed
    // a box or opened one, it must not go on to what is on top now.
    const bool stray_second = r.double_click && last_press_depth != layers.size();
    last_press_depth = layers.size();
    if (stray_second) return 0;
    // Outside the screen there is nothing to click.
    if (r.column < 0 || r.row < 0 || r.column >= screen_columns() || r.row >= screen_rows()) return 0;
    for (auto z = top.zones.rbegin(); z != top.zones.rend(); ++z)
        if (inside(*z, r.column, r.row)) return r.double_click ? z->double_click : z->click;
    if (top.takes_drags) {
        last_drag = {mouse_drag::grip, r.column, r.row};
        return key_mouse_drag;
    }
    if (!top.takes_clicks) return 0;
    last_click = {r.column, r.row, r.double_click};
    return key_mouse;
}
