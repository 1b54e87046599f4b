#pragma once
// Key names of the settings file (MUVO.DAT) that both the front end and the setup program use:
// the setup program writes the first file, the front end reads and rewrites it.

constexpr char dat_build_path[] = "Build_path";
constexpr char dat_duke_path[] = "Duke_path";
constexpr char dat_edit_path[] = "Edit_path";
constexpr char dat_def_path[] = "DefPath";
constexpr char dat_backup_path[] = "Backup_path";
constexpr char dat_game_dir[] = "Game_dir";

// The user programs: prefixes User_1_ .. User_4_ before the keys of a program record.
constexpr int dat_user_count = 4;
constexpr const char* dat_user_prefixes[dat_user_count] = {"User_1_", "User_2_", "User_3_", "User_4_"};
constexpr char dat_pgm_name[] = "Name";
constexpr char dat_pgm_path[] = "Path";
constexpr char dat_pgm_start_dir[] = "Start_dir";

// Members 1..12 and 1..40 (key and "_n").
constexpr char dat_view_path[] = "View_path";
constexpr char dat_map_path[] = "Map_path";

// The drive table a settings file was made with when MUVO_DRIVES was unset ("C=/home/me"); a file
// without it was made with C: = "/". Written only when set.
constexpr char dat_default_drives[] = "Default_drives";
