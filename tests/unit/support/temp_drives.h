#pragma once
// Real temporary directories mounted as DOS drives for file tests.
#include <string>

// A fresh temporary host directory, removed with everything in it when the object dies.
class temp_tree {
public:
    temp_tree();
    ~temp_tree();
    temp_tree(const temp_tree&) = delete;
    temp_tree& operator=(const temp_tree&) = delete;

    const std::string& root() const { return root_; }
    std::string host(const std::string& relative) const;  // root + "/" + relative
    // Writes a file (parents created), returns its host path.
    std::string write(const std::string& relative, const std::string& content) const;
    std::string read(const std::string& relative) const;  // "" when missing
    bool exists(const std::string& relative) const;
    void mkdir(const std::string& relative) const;  // with parents

private:
    std::string root_;
};

// Replaces the drive table (MUVO_DRIVES syntax, e.g. "C=" + tree.root()) and makes the first drive
// current at its root.
void mount_drives(const std::string& drive_list);
