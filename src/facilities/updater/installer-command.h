#pragma once

#include "facilities/updater/installer.h"
#include "lib/error-or.h"

#include <string>
#include <vector>

namespace kivoro::updater {

// What the running program knows when it hands over to an installer.
struct InstallContext {
    std::string installer_path;
    std::vector<std::string> current_arguments; // without the program name
    std::string executable_path;                // the program the installer replaces and starts again
    long process_id { 0 };                      // the installer waits for it to end
    std::string system_root;                    // Windows only: where System32 lives
};

struct InstallerCommand {
    std::string program;
    std::vector<std::string> arguments;

    bool operator==(InstallerCommand const&) const = default;
};

// The passive-mode command for each installer kind. Windows kinds are built here too, though only Windows runs them:
// - NSIS setup program: "/P" "/R" "/UPDATE" "/ARGS" and the current arguments;
// - MSI package: msiexec with "/i", "/passive", "/promptrestart", AUTOLAUNCHAPP and LAUNCHAPPARGS;
// - this platform's setup program: "--target" <executable> "--wait-pid" <pid> "--" and the current arguments.
// A ZIP archive is unpacked before this point, so it has no command of its own.
ErrorOr<InstallerCommand> installer_command(InstallerKind, InstallContext const&);

// The arguments as one Windows command-line text, each quoted when it needs it (for LAUNCHAPPARGS).
std::string windows_command_line(std::vector<std::string> const& arguments);

}
