#pragma once
// The host side of network play: a host's address resolved, and whether a UDP port is free here.
// Nothing is sent: resolving a name asks the system's resolver, a port is tried by binding it.
#include <string>

// The IPv4 address (dotted) of `name`, a name or an IP address. False with the reason otherwise
// ("no such host: x").
bool net_resolve(const std::string& name, std::string& ip, std::string& why);

// Whether a UDP port can be bound on every interface here (a running server holds it).
bool udp_port_free(unsigned port);
