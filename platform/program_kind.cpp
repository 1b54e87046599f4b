/*
 * Sorts a host file into document, host program, DOS program or Windows program, and recognises
 * the source ports. The disk route and the route from bytes already in memory both gather the
 * first bytes and the four at the offset in 0x3C, then leave the decision to one shared function,
 * so the two follow the same order of tests. Ports are told separately, by base name first and by
 * the MUVO_PORT list after that, which is read from the environment on each call.
 */
#include "platform/program_kind.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string base_name(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension of a name in lower case, with its dot ("" when none).
std::string extension(const std::string& name) {
    std::string base = base_name(name);
    size_t dot = base.rfind('.');
    // A leading dot marks a hidden file, not an extension: ".profile" gives "", while "A.B.TXT"
    // gives ".txt".
    return dot == std::string::npos || dot == 0 ? "" : lower(base.substr(dot));
}

// Files of the game, its tools and their documents: opened by programs, never run.
bool is_document(const std::string& ext) {
    static const char* const documents[] = {
        ".con", ".map", ".grp", ".art", ".rts", ".dmo", ".voc", ".mid", ".anm", ".zip",  ".arj", ".lzh", ".rar",
        ".txt", ".doc", ".faq", ".diz", ".nfo", ".cfg", ".ini", ".dat", ".bak", ".hlp",  ".def", ".log", ".wav",
        ".pal", ".sav", ".png", ".jpg", ".gif", ".pcx", ".bmp", ".mp3", ".ogg", ".flac", ".htm", ".html"};
    return std::any_of(std::begin(documents), std::end(documents), [&](const char* d) { return ext == d; });
}

// Needs at + width within `bytes`; nothing is checked here. Going from the highest byte down, 40
// 00 gives 0x0040. The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended
// over the others.
uint32_t little_endian(const std::string& bytes, size_t at, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// A Windows executable behind the DOS stub: "PE\0\0" at the offset in 0x3C, or "NE" there when the
// relocation table offset at 0x18 says a new header may follow (0x40 or more).
bool is_windows(const std::string& head, const std::string& header_at_offset, long long size, uint32_t offset) {
    if (head.size() < 0x40) return false;
    // The sum is taken in 64 bits: an offset of 0xFFFFFFFF plus 2 would wrap to 1 in 32 bits and
    // pass as inside the file.
    if (offset + 2ull > static_cast<unsigned long long>(size) || header_at_offset.size() < 2) return false;
    if (offset + 4ull <= static_cast<unsigned long long>(size) && header_at_offset.size() >= 4 &&
        header_at_offset.compare(0, 4, std::string("PE\0\0", 4)) == 0)
        return true;
    return header_at_offset.compare(0, 2, "NE") == 0 && little_endian(head, 0x18, 2) >= 0x40;
}

program_kind kind_of(const std::string& name, const std::string& head, const std::string& new_header, long long size) {
    if (name.empty() || is_document(extension(name))) return program_kind::not_program;
    // The literal is split because E is a hex digit and would be taken into the \x7f escape.
    // compare() clamps to the length of `head`, so a short or empty one simply does not match.
    if (head.compare(0, 4,
                     "\x7f"
                     "ELF") == 0 ||
        head.compare(0, 2, "#!") == 0)
        return program_kind::host;
    if (head.compare(0, 2, "MZ") == 0 || head.compare(0, 2, "ZM") == 0) {
        uint32_t offset = head.size() >= 0x40 ? little_endian(head, 0x3C, 4) : 0;
        return is_windows(head, new_header, size, offset) ? program_kind::windows : program_kind::dos;
    }
    std::string ext = extension(name);
    if (ext == ".com" || ext == ".bat") return program_kind::dos;
    return program_kind::not_program;
}

}  // namespace

bool is_document_name(const std::string& name) { return is_document(extension(name)); }

// Any one of the three execute bits is enough, so this does not say that the current user may run
// the file. The contents are not looked at.
bool host_executable(const std::string& host_path) {
    struct stat st;
    return extension(host_path).empty() && ::stat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        (st.st_mode & 0111) != 0;
}

program_kind program_kind_from(const std::string& name, const std::string& head, long long file_size) {
    std::string new_header;
    if (head.size() >= 0x40) {
        uint32_t offset = little_endian(head, 0x3C, 4);
        // The second header is seen only if `head` reaches it: with an offset of 0x80, 64 bytes
        // leave it empty and an MZ file counts as dos, while 0x84 bytes hold all four.
        if (offset < head.size()) new_header = head.substr(offset, 4);
    }
    return kind_of(name, head, new_header, file_size);
}

program_kind program_kind_of(const std::string& host_path) {
    if (host_path.empty() || is_document(extension(host_path))) return program_kind::not_program;
    struct stat st;
    if (::stat(host_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return program_kind::not_program;
    std::ifstream in(host_path, std::ios::binary);
    if (!in) return program_kind::not_program;
    std::string head(0x40, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // Cut to what was read, so that the zero padding of a short file is not taken for a header
    // field.
    head.resize(static_cast<size_t>(in.gcount()));
    std::string new_header;
    if (head.size() >= 0x40) {
        uint32_t offset = little_endian(head, 0x3C, 4);
        in.clear();
        in.seekg(offset);
        new_header.assign(4, '\0');
        in.read(new_header.data(), 4);
        new_header.resize(static_cast<size_t>(in.gcount()));
    }
    return kind_of(host_path, head, new_header, st.st_size);
}

port_kind port_kind_by_name(const std::string& host_path) {
    std::string base = lower(base_name(host_path));
    // A Flatpak export is named by its application id: org.zdoom.Raze.
    if (const size_t dot = base.rfind('.'); dot != std::string::npos && dot + 1 < base.size() &&
        port_kind_by_name(base.substr(dot + 1)) != port_kind::none && base.find('.') < dot)
        return port_kind_by_name(base.substr(dot + 1));
    // Only the start has to match, so "raze-test" is raze too.
    if (base.rfind("eduke32", 0) == 0) return port_kind::eduke32;
    if (base.rfind("mapster32", 0) == 0) return port_kind::mapster32;
    if (base.rfind("raze", 0) == 0) return port_kind::raze;
    return port_kind::none;
}

namespace {

constexpr const char* port_names[] = {"eduke32", "raze", "mapster32"};

// The lower-case names MUVO_PORT lists.
std::vector<std::string> port_setting() {
    std::vector<std::string> names;
    const char* setting = std::getenv("MUVO_PORT");
    if (!setting || !*setting) return names;
    const std::string list = lower(setting);
    // Items are not trimmed, and empty ones are kept: "raze," gives "raze" and "", and the latter
    // is reported by port_setting_error.
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

}  // namespace

port_kind port_kind_of(const std::string& host_path, bool editor) {
    if (port_kind by_name = port_kind_by_name(host_path); by_name != port_kind::none) return by_name;
    // The first entry that suits `editor` wins: "raze,eduke32,mapster32" gives raze for a game and
    // mapster32 for an editor.
    for (const std::string& name : port_setting()) {
        if (editor && name == "mapster32") return port_kind::mapster32;
        if (!editor && name == "eduke32") return port_kind::eduke32;
        if (!editor && name == "raze") return port_kind::raze;
    }
    return port_kind::none;
}

std::string port_setting_error() {
    for (const std::string& name : port_setting())
        if (std::find(std::begin(port_names), std::end(port_names), name) == std::end(port_names))
            return "MUVO_PORT names no port: " + name + " (eduke32, raze, mapster32)";
    return "";
}
