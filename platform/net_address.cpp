/*
 * Two stateless wrappers over the system's socket calls; what they obtain from the system is
 * released before the result goes back, so callers hold only strings and booleans.
 */
#include "platform/net_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

bool net_resolve(const std::string& name, std::string& ip, std::string& why) {
    addrinfo hints{};
    hints.ai_family = AF_INET;  // DOSBox's tunnel and the ports' clients take IPv4
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int e = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (e != 0 || found == nullptr) {
        // An unknown name gets the bare message; other resolver errors append the system's text in
        // brackets.
        why = "No such host: " + name + (e == EAI_NONAME || e == 0 ? "" : std::string(" (") + ::gai_strerror(e) + ")");
        return false;
    }
    char text[INET_ADDRSTRLEN] = "";
    // Only the first result is used; the AF_INET hint makes this cast valid.
    const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    ::freeaddrinfo(found);
    ip = text;
    return true;
}

bool udp_port_free(unsigned port) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    // The probe socket is closed at once, so true reserves nothing.
    const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}
