// Sorting of the current directory list.
#include "files/dir_sort.h"

#include <cstring>
#include <new>
#include <utility>

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=DIR_SORT";

int sort_sign = 1;

namespace {

bool is_dir(const dir_entry* e) { return e->attribute & 0x10; }

// Directories first; 0 when both are of the same kind.
int kind_order(const dir_entry* a, const dir_entry* b) {
    if (is_dir(a) == is_dir(b)) return 0;
    return is_dir(a) ? -1 : 1;
}

int sign_of(int v) { return (v > 0) - (v < 0); }

// Heap sort: every index it touches is bounded by the count alone, so a hook comparator that
// answers inconsistently can spoil the order but never the array.
void sift_down(dir_entry** a, size_t root, size_t n, dir_compare compare) {
    for (;;) {
        size_t child = 2 * root + 1;
        if (child >= n) return;
        if (child + 1 < n && compare(a[child], a[child + 1]) < 0) ++child;
        if (compare(a[root], a[child]) >= 0) return;
        std::swap(a[root], a[child]);
        root = child;
    }
}

void heap_sort(dir_entry** a, size_t n, dir_compare compare) {
    if (n < 2) return;
    for (size_t i = n / 2; i-- > 0;) sift_down(a, i, n, compare);
    for (size_t end = n - 1; end > 0; --end) {
        std::swap(a[0], a[end]);
        sift_down(a, 0, end, compare);
    }
}

}  // namespace

int cmp_by_name(const dir_entry* a, const dir_entry* b) {
    int kind = kind_order(a, b);
    if (kind != 0) return kind * sort_sign;
    return sign_of(strcmp(a->name, b->name)) * sort_sign;  // strcmp compares unsigned bytes
}

int cmp_by_ext(const dir_entry* a, const dir_entry* b) {
    int kind = kind_order(a, b);
    if (kind != 0) return kind * sort_sign;
    const char* ea = strchr(a->name, '.');
    const char* eb = strchr(b->name, '.');
    if (ea != nullptr && eb != nullptr) return sign_of(strcmp(ea, eb)) * sort_sign;
    if (ea != nullptr) return -sort_sign;
    if (eb != nullptr) return sort_sign;
    return 0;
}

void dir_sort(dir_compare compare) {
    if (compare == nullptr) compare = cmp_by_name;
    size_t count = 0;
    for (const dir_entry* e = dir_list; e != nullptr; e = e->next) ++count;
    if (count == 0) return;
    dir_entry** items = new (std::nothrow) dir_entry*[count];
    if (items == nullptr) return;
    size_t i = 0;
    for (dir_entry* e = dir_list; e != nullptr; e = e->next) items[i++] = e;

    // The root pseudo entry and ".." after it stay on top.
    size_t fixed = 0;
    if (items[0]->name[0] == '\\') fixed = count >= 2 ? 2 : 1;
    heap_sort(items + fixed, count - fixed, compare);

    for (i = 0; i + 1 < count; ++i) items[i]->next = items[i + 1];
    items[count - 1]->next = nullptr;
    dir_list = items[0];
    delete[] items;
}
