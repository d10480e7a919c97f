#pragma once

// Where the parlo program finds the plugin's own files (its descriptor parlo.uplugin and its
// Resources folder with the command's icon): beside the running program, never at a path fixed when
// it was built, so that an installed, copied or moved program finds them. Two layouts:
//
//   <prefix>/bin/parlo  and  <prefix>/share/parlo/{parlo.uplugin, Resources/}
//       what `cmake --install` makes; the build folder mirrors it (bin/ and share/parlo/)
//   <folder>/parlo      and  <folder>/{parlo.uplugin, Resources/}
//       the program inside the plugin's folder

#include <optional>
#include <string>
#include <vector>

namespace parlo::cli
{

// The plugin's folder for the program at `executablePath` (an absolute path, as /proc/self/exe
// gives it): the first of <dir>/../share/parlo and <dir>, where <dir> is the program's folder, that
// holds parlo.uplugin. The folder comes without a trailing '/'. Nothing when neither holds it, or
// when `executablePath` is empty; `tried` then lists the folders looked in.
std::optional<std::string> FindPluginFolder(const std::string& executablePath,
                                            std::vector<std::string>& tried);

} // namespace parlo::cli
