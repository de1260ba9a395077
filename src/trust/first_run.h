#pragma once

#include "platform/launcher.h"
#include "trust/trusted_list.h"

#include <optional>
#include <string>
#include <vector>

namespace qv {

// What a first run does before the first scan: the commands it starts, and the programs it trusts.
struct FirstRun {
    std::vector<std::vector<std::string>> firewallCommands;
    std::vector<std::string> entries;
};

// The Program Files folder of a Windows folder given as "C:\WINDOWS\": the drive's root and "Program Files\".
std::string programFilesOf(const std::string& winDir);

// The Windows system's own programs, from its folders, each given with a trailing "\".
FirstRun windowsFirstRun(const std::string& winDir, const std::string& sysDir, const std::string& progDir);

// The programs a standard Debian desktop session runs as the user, at the paths its processes report.
// No firewall command: no firewall tool is standard on Linux desktops, nor a user's to change.
FirstRun posixFirstRun();

// Starts the firewall commands, their outcome unlooked at, then takes the entries' snapshots and writes
// the list of them in one write: a first run cut short leaves no list, and the next start seeds again.
SeedOutcome createtrusted(const FirstRun& firstRun, TrustedList& list, Launcher& launcher);

// What the message box says after a seeding that wrote the list but could not copy every program,
// else nothing. A list that could not be written has its own box.
std::optional<std::string> seedingNote(const SeedOutcome& outcome);

} // namespace qv
