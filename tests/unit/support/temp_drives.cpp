// Temporary host directories for file tests, mounted as DOS drives.
#include "tests/unit/support/temp_drives.h"

#include "platform/dos_files.h"
#include "platform/drives.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

temp_tree::temp_tree() {
    std::string pattern = (fs::temp_directory_path() / "muvo_test_XXXXXX").string();
    // mkdtemp replaces the X's in place. When it fails root_ stays empty, which the destructor
    // takes as nothing to remove.
    if (char* made = mkdtemp(pattern.data())) root_ = made;
}

temp_tree::~temp_tree() {
    if (root_.empty()) return;
    std::error_code ec;
    // Read-only entries must become writable again before they can go.
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Links are passed over because the change would go through to their target, which may lie
        // outside the tree. A directory gets its rights while the iterator stands on it, before
        // the increment tries to descend into it.
        if (!it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root_, ec);
}

std::string temp_tree::host(const std::string& relative) const { return root_ + "/" + relative; }

std::string temp_tree::write(const std::string& relative, const std::string& content) const {
    std::string path = host(relative);
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return path;
}

std::string temp_tree::read(const std::string& relative) const {
    std::ifstream in(host(relative), std::ios::binary);
    if (!in) return "";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool temp_tree::exists(const std::string& relative) const {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing.
    return fs::exists(fs::symlink_status(host(relative), ec));
}

void temp_tree::mkdir(const std::string& relative) const {
    std::error_code ec;
    fs::create_directories(host(relative), ec);
}

void mount_drives(const std::string& drive_list) {
    drives_set(drive_list);
    std::vector<drive_info> all = drives_all();
    // With an empty table there is no first drive, and the current drive and directory stay as
    // they were.
    if (all.empty()) return;
    // Drives are numbered from 1 for A, so C gives 3.
    int first = all.front().letter - 'A' + 1;
    std::string root = std::string(1, all.front().letter) + ":\\";
    dos_setdrive(first);
    dos_chdir(root.c_str());
}
