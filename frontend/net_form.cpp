/*
 * Asks how to play together, checks the answers and starts the selected slot as a networked play.
 * The form edits local copies of the settings, which become a net_play; check_net_play tests it
 * and, for a joining player, fills in the resolved address. Settings are changed and saved only
 * after that check passes, and the net_play is in force just for the play_slot call.
 */
#include "frontend/net_form.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "forms/w_input.h"
#include "forms/w_lib.h"
#include "forms/window.h"
#include "frontend/play_cycle.h"
#include "frontend/settings_save.h"
#include "platform/net_address.h"
#include "screen/screen.h"

bool (*net_resolver)(const std::string&, std::string&, std::string&) = net_resolve;
bool (*net_port_free)(unsigned) = udp_port_free;

namespace {

constexpr help_topic net_topic = 1100;
constexpr unsigned default_port = 23513;
const hot_key_string mode_list[] = {"HHost", "JJoin", ""};

// A host name or a dotted address as typed: letters, digits, dots and hyphens, no empty label.
bool address_text_valid(const std::string& a) {
    // The empty test comes first because front and back need at least one character. 253 is the
    // longest a DNS name can be as text.
    if (a.empty() || a.size() > 253 || a.front() == '.' || a.back() == '.' || a.front() == '-') return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // isalnum is undefined for negative values, which a plain char above 127 may have.
        const unsigned char c = static_cast<unsigned char>(a[i]);
        if (!std::isalnum(c) && c != '.' && c != '-') return false;
        if (c == '.' && i + 1 < a.size() && a[i + 1] == '.') return false;
    }
    return true;
}

// A name every game takes as one word.
bool name_valid(const std::string& n) {
    // There is no lower limit: an empty name passes.
    if (n.size() > 10) return false;
    for (unsigned char c : n)
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    return true;
}

std::string trimmed(const char* text) {
    std::string s(text);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
}

map_slot& selected_slot() { return map_slots[system_settings.Selected % map_slot_count]; }

}  // namespace

std::string check_net_play(net_play& play) {
    char text[96];
    if (play.port < 1024 || play.port > 65535) {
        std::snprintf(text, sizeof text, "Port %u is out of range: 1024..65535", play.port);
        return text;
    }
    if (!name_valid(play.name)) return "Player name: at most 10 letters, digits, - or _";
    if (play.host) {
        if (!net_port_free(play.port)) {
            std::snprintf(text, sizeof text, "UDP port %u is in use here: choose another", play.port);
            return text;
        }
        return "";
    }
    if (!address_text_valid(play.address)) return "Host address: a name or an IP address";
    std::string why;
    // A resolver that fails must put its reason in why, since an empty return means that the play
    // may start.
    if (!net_resolver(play.address, play.address_ip, why)) return why;
    return "";
}

void net_play_form() {
    const std::string refusal = net_play_refusal();
    if (!refusal.empty()) {
        message_box(net_topic, box_error, "%.99s", refusal.c_str());
        return;
    }
    system_settings_t& s = system_settings;
    // A remembered address opens the form on Join. Hosting leaves that address alone, so the form
    // opens on Join after a hosted play too.
    uint8_t mode = s.Net_host[0] != '\0' ? 1 : 0;
    uint16_t port = s.Net_port != 0 ? s.Net_port : default_port;
    char address[sizeof s.Net_host];
    char name[sizeof s.Net_name];
    char expected[9] = "";
    // The arrays are copied whole and their last byte is zeroed below, so a setting that fills its
    // array still ends as a string.
    std::memcpy(address, s.Net_host, sizeof address);
    std::memcpy(name, s.Net_name, sizeof name);
    address[sizeof address - 1] = name[sizeof name - 1] = '\0';
    const std::string mine = fingerprint_of(planned_files(selected_slot()));
    const std::string title = "Play together  (files " + mine + ")";
    w_input form(0, 0, 60, 7, net_topic, title.c_str());
    form.add(new w_i_list(help_topic{1110}, "Host or join:", mode, mode_list));
    form.add(new w_i_num(help_topic{1130}, "UDP port:", port, 1024, 65535));
    form.add(new w_i_str(help_topic{1140}, "Host address (join):", address, 60));
    form.add(new w_i_str(help_topic{1150}, "Player name:", name, 10));
    form.add(new w_i_str(help_topic{1160}, "Host's fingerprint:", expected));
    const key_code key = form.run(0);
    form.clear_items();
    if (key != key_enter) return;
    net_play play;
    play.host = mode == 0;
    play.port = port;
    play.address = trimmed(address);
    play.name = trimmed(name);
    // A host has nobody's fingerprint to match, so text typed there is dropped;
    // fingerprint_accepted lets an empty one pass.
    play.expected = play.host ? "" : trimmed(expected);
    const std::string problem = check_net_play(play);
    if (!problem.empty()) {
        message_box(net_topic, box_error, "%.99s", problem.c_str());
        return;
    }
    // Both fit: they were edited in buffers of the settings' sizes.
    if (!play.host) std::memcpy(s.Net_host, address, sizeof s.Net_host);
    // The check has limited the port to 65535, so the cast loses nothing. Address and name are
    // stored as typed; only play holds them trimmed.
    s.Net_port = static_cast<uint16_t>(play.port);
    std::memcpy(s.Net_name, name, sizeof s.Net_name);
    save_settings();
    // This passes the address of a local, so it is taken back with nullptr before the function
    // returns; play_slot has to run between the two calls.
    set_net_play(&play);
    play_slot(selected_slot());
    set_net_play(nullptr);
}
