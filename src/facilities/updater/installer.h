#pragma once

#include "lib/error-or.h"

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kivoro::updater {

enum class InstallerKind {
    ZipArchive,
    WindowsSetupProgram,
    WindowsMsiPackage,
    LinuxSetupProgram, // an ELF executable or a script starting with "#!"
    Unknown,
};

InstallerKind recognise_installer(std::span<unsigned char const>);

// The setup program this machine can run, taken from a verified download: the file itself, or the first
// runnable entry of a ZIP archive. Windows installers are recognised and refused with a clear error.
ErrorOr<std::vector<unsigned char>> runnable_installer(std::span<unsigned char const> download);

ErrorOr<std::vector<unsigned char>> extract_installer_from_zip(std::span<unsigned char const> archive);

// Writes the setup program as an owner-only executable into a fresh temporary folder.
ErrorOr<std::filesystem::path> write_installer(std::span<unsigned char const> program);

}
