#include "setup/fnamecmp.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=FNAMECMP";

namespace {

char prepared[fname_size];

// Skips the text up to and including the next dot, or to its end.
const char* skip_past_dot(const char* p) {
    while (*p && *p != '.') ++p;
    return *p == '.' ? p + 1 : p;
}

// Fills one field (8 or 3 positions) of a pattern; returns where the pattern goes on.
const char* compile_field(const char* p, char* field, int width) {
    for (int i = 0; i < width; ++i) {
        if (*p == '\0') {
            for (; i < width; ++i) field[i] = ' ';
            return p;
        }
        if (*p == '.') {
            for (; i < width; ++i) field[i] = ' ';
            return p + 1;
        }
        if (*p == '*') {
            for (; i < width; ++i) field[i] = '?';
            return skip_past_dot(p + 1);
        }
        field[i] = *p++;
    }
    return skip_past_dot(p);
}

}  // namespace

void fname_compile(const char* pattern, char* compiled) {
    const char* p = compile_field(pattern, compiled, 8);
    compile_field(p, compiled + 8, 3);
}

void fname_prepare(const char* name) {
    const char* p = name;
    int i = 0;
    for (; i < 8 && *p && *p != '.'; ++i) prepared[i] = *p++;
    if (i < 8) {
        for (; i < 8; ++i) prepared[i] = ' ';
        if (*p == '.') ++p;
    } else {
        // A name longer than 8: look a little further for its extension.
        for (int k = 0; k < 15 && *p; ++k) {
            if (*p++ == '.') break;
        }
    }
    for (i = 8; i < fname_size && *p && *p != '.'; ++i) prepared[i] = *p++;
    for (; i < fname_size; ++i) prepared[i] = ' ';
}

int fname_match(const char* compiled) {
    for (int i = 0; i < fname_size; ++i) {
        const char c = compiled[i];
        const char n = prepared[i];
        if (c == '?') continue;
        if (c == '#') {
            if (n < '0' || n > '9') return 0;
            continue;
        }
        if (c != n) return 0;
    }
    return 1;
}
