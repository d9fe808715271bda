// The helpers that ask Windows: the user, computer, workgroup and
// directory facts for permission checks and macros, file versions, drives
// and paths. 8-bit results are in the system code page. Look-ups that fail
// give empty text, except the directory ones, which raise EDirectoryError.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

#include "base/text_convert.h"
#include "services/win32/lan_manager_win32.h"

namespace qym {

// ---- user, network and directory ----
std::string GetCurrentUserName();
std::string GetLocalComputerName();
std::string GetWorkgroupName();
std::string GetDomainControllerName();
// On the domain controller (the local machine when there is none).
std::string GetCurrentUserGroups();
std::string GetGroupList();
std::string GetUserList();
std::string GetDomainList();
// The first network adapter's address as 12 upper-case hexadecimal
// digits, in pairs separated by "-" when asked; "mac not found" on any
// failure.
std::string GetMacAddress(bool withDashes);
std::string GetCurrentUserDN();
std::u16string GetLdapAttribute(const std::u16string& name, const std::u16string& dn);

// ---- files, drives and the system ----
// The fixed version information of a file, by the system's version
// functions (a version resource of any name); false without.
bool ReadFileFixedVersion(const std::u16string& name, VS_FIXEDFILEINFO& info);
// major.minor.release of the fixed version information; "0.0.0" without.
std::u16string GetFileVersionText(const std::u16string& name);
// The fixed version information of a module already in memory (loaded, or
// mapped as data or as an image resource; null: the program itself), read
// where its resource lies: no mapping of the file, which under Wine costs
// some milliseconds for a program of several megabytes. False when the
// module has no version resource of the usual name and layout.
bool ReadModuleFixedVersion(HMODULE module, VS_FIXEDFILEINFO& info);
// major.minor.release of a module in memory, as GetFileVersionText gives
// it for the module's file; a module without a version resource of the
// usual name is asked through its file (a module mapped as data, which has
// no file name, then gives "0.0.0").
std::u16string GetModuleVersionText(HMODULE module);
// The "FileDescription" of the first language the version resource
// names, at most 64 characters; empty on any failure.
std::u16string GetFileDescription(const std::u16string& name);
// The long form of a path; the path itself when the system cannot tell.
std::u16string ExpandLongPath(const std::u16string& path);
// Deletes a file or folder with everything in it, silently and without
// the recycle bin; nothing for an empty path.
void DeleteFolderTree(const std::u16string& path);
// The drive (or network share) of Path is that of the program file.
bool IsOnProgramDrive(const std::u16string& path);
bool IsOnDriveOf(const std::u16string& path, const std::u16string& file);
// False only for "X:\..." on a removable, fixed or CD-ROM drive, or on a
// letter that is no logical drive.
bool IsNonLocalPath(const std::u16string& path);
// The volume serial of Letter + ":\" as 8 upper-case hexadecimal digits;
// when it is 0, the drive's total size in megabytes in the same form.
std::u16string GetDriveSerialText(char16_t letter);
std::string GetWindowsVersionText();
// Point (in the parent's client coordinates) lies inside the control;
// with OnlyDisabled an enabled control never matches.
bool PointInControl(HWND control, POINT point, bool onlyDisabled);

}  // namespace qym
