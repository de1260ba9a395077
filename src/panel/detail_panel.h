#pragma once

#include "platform/desktop_entries.h"
#include "scan/scan.h"

#include <optional>
#include <string>

namespace qv {

// The texts a program's version resource held, here taken from its desktop entry.
struct VersionStrings {
    std::string CompanyName;
    std::string FileDescription;
    std::string FileVersion;
    std::string InternalName;
    std::string LegalCopyright;
    std::string OriginalFileName;
    std::string ProductName;
    std::string ProductVersion;
};

// The texts of the executable at `path`, from its desktop entry; nothing when it has none. A text
// longer than 254 characters is cut there.
std::optional<VersionStrings> versionStrings(DesktopEntries& entries, const std::string& path);

// What the panel's fourth action link does to the program it shows.
enum class FourthAction {
    Delete,  // stops the program and deletes its file
    Recover, // stops the program and puts its snapshot back
};

// The fourth action a click on a row offers: a changed program gets its snapshot back.
FourthAction fourthActionFor(RowIcon icon);

// The fourth action link's texts.
struct FourthLink {
    const char* caption;
    const char* tooltip;
};

FourthLink fourthLinkFor(FourthAction action);

} // namespace qv
