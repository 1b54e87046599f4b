#pragma once
// Playing the selected slot together with other players (the main screen's Alt-N): a small form
// to host (number of players, port) or join (the host's address, port), the player's name and the
// host's fingerprint; then the play installs the slot's files as every play does and starts the
// game through its own network code.
#include <string>
#include <vector>

#include "frontend/command_lines.h"
#include "frontend/net_fingerprint.h"

// The form, then the play. Settings keep the last address, port and name.
void net_play_form();

// Checks a filled-in play: the port (1024..65535), the name, and for a joining player the host's
// address, resolved into address_ip; the host's port must be free here. "" when it may start,
// else the message for the user.
std::string check_net_play(net_play& play);

// How addresses are resolved and ports tried (the platform's by default; tests replace them, so
// that no test asks a resolver or binds outside the loopback).
extern bool (*net_resolver)(const std::string& name, std::string& ip, std::string& why);
extern bool (*net_port_free)(unsigned port);
