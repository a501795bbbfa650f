/*
 * Turns an installer kind and the running program's context into a program path plus a list of
 * arguments, without starting anything. The two setup programs receive the current arguments as
 * separate trailing items, while msiexec takes them folded into one property value, which the
 * command-line builder produces.
 */
#include "facilities/updater/installer-command.h"

namespace kivoro::updater {

std::string windows_command_line(std::vector<std::string> const& arguments)
{
    std::string line;
    for (auto const& argument : arguments) {
        if (!line.empty())
            line += ' ';
        // A plain word passes unquoted, but an empty argument needs quotes or it would vanish from
        // the text. The arguments --a, b c and an empty one become --a "b c" "".
        if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
            line += argument;
            continue;
        }
        // Installer properties take a quote inside a quoted value as two quotes.
        line += '"';
        // The argument say "hi" comes out as "say ""hi""".
        for (char c : argument)
            line += c == '"' ? std::string("\"\"") : std::string(1, c);
        line += '"';
    }
    return line;
}

ErrorOr<InstallerCommand> installer_command(InstallerKind kind, InstallContext const& context)
{
    switch (kind) {
    case InstallerKind::WindowsSetupProgram: {
        InstallerCommand command { context.installer_path, { "/P", "/R", "/UPDATE", "/ARGS" } };
        command.arguments.insert(command.arguments.end(), context.current_arguments.begin(), context.current_arguments.end());
        return command;
    }
    case InstallerKind::WindowsMsiPackage:
        return InstallerCommand { context.system_root + "\\System32\\msiexec.exe",
            { "/i", context.installer_path, "/passive", "/promptrestart", "AUTOLAUNCHAPP=True",
                "LAUNCHAPPARGS=" + windows_command_line(context.current_arguments) } };
    case InstallerKind::LinuxSetupProgram: {
        InstallerCommand command { context.installer_path,
            { "--target", context.executable_path, "--wait-pid", std::to_string(context.process_id), "--" } };
        // The current arguments must stay behind the "--", which separates them from the
        // installer's own options.
        command.arguments.insert(command.arguments.end(), context.current_arguments.begin(), context.current_arguments.end());
        return command;
    }
    case InstallerKind::ZipArchive:
        return make_error("a ZIP archive is unpacked before it is installed");
    case InstallerKind::Unknown:
        break;
    }
    return make_error("the update is not a recognised installer");
}

}
