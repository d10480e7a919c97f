/*
 * Checks two folders derived from the program's path, in a fixed order, and returns the first that
 * holds parlo.uplugin.
 */
#include "Programs/parlo/PluginFolder.h"

#include "EngineLayer/Core/Utf8Path.h"

#include <filesystem>
#include <system_error>

namespace parlo::cli
{

std::optional<std::string> FindPluginFolder(const std::string& executablePath,
                                            std::vector<std::string>& tried)
{
    namespace fs = std::filesystem;
    if (executablePath.empty())
    {
        return std::nullopt;
    }
    // lexically_normal folds . and .. without touching the disk, so parent_path gives the
    // program's folder.
    const fs::path programDir = Utf8Path(executablePath).lexically_normal().parent_path();
    for (const fs::path& folder : {(programDir.parent_path() / "share" / "parlo"), programDir})
    {
        tried.push_back(Utf8PathText(folder));
        std::error_code ec;
        // Errors count as not found.
        if (fs::is_regular_file(folder / "parlo.uplugin", ec))
        {
            return Utf8PathText(folder);
        }
    }
    return std::nullopt;
}

} // namespace parlo::cli
