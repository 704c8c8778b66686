#pragma once

#include "result.h"

#include <string>
#include <string_view>

// A server path written on Windows ("D:\GameServer") as this system reaches
// it. Such servers run on Linux under Wine, whose drive map gives each drive
// letter a folder ($WINEPREFIX/dosdevices/d:, by default ~/.wine/dosdevices/d:),
// or on Windows itself, whose drives WSL mounts at /mnt/d.
namespace lxe::config {

// Where a drive letter is looked for; the window passes its environment.
struct DriveRoots {
    std::string winePrefix;            // $WINEPREFIX; empty: home + "/.wine"
    std::string home;                  // $HOME
    std::string wslMountRoot = "/mnt"; // WSL mounts drive D: at /mnt/d
};

// A path that starts with a drive letter and a colon, then a separator or nothing.
bool isDrivePath(std::string_view serverPath);

// The server path with its drive replaced by the folder Wine's drive map
// gives the drive, else the one WSL mounts it at; any other path as it is.
// Under Wine each folder name is looked up as Wine does, whatever its case
// ("D:\GameServer" finds gameserver); WSL's mounts do that themselves.
// A drive in neither place gives ErrorCode::DriveNotMapped, which says how to
// write the folder instead.
Result<std::string> hostServerPath(std::string_view serverPath, const DriveRoots& roots);

// The drive roots this process's environment gives: $WINEPREFIX and $HOME.
DriveRoots environmentDriveRoots();

// The server's Script/Exp.dat as this system reaches it: the folder through
// hostServerPath, and for a drive path Script\Exp.dat too looked up as Wine
// does, whatever the case of its names.
Result<std::string> serverExpDatPath(std::string_view serverPath, const DriveRoots& roots);

} // namespace lxe::config
