// parlo manifest-keys: the text keys of the Game target's manifest, one per line, in document
// order, as the plugin reads them.

#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Core/Files.h"
#include "Programs/parlo/CommandEngine.h"
#include "Programs/parlo/Commands.h"
#include "Programs/parlo/HostOptions.h"
#include "parloFileHelper.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace parlo::cli
{
namespace
{

constexpr const char* kOpening =
    "usage: parlo manifest-keys [--project P]\n"
    "\n"
    "Prints the keys of the Game target's manifest (Content/Localization/Game/Game.manifest), one\n"
    "per line, in document order; a key used by several texts is printed each time. Only the texts\n"
    "at the manifest's top level are listed, not those inside namespaces.\n";

constexpr const char* kClosing =
    "Exit status: 0 done (also for a manifest without keys); 1 no manifest; 2 wrong usage or no\n"
    "project found.\n";

} // namespace

int RunManifestKeys(const Args& args)
{
    HostOptions options;
    options.bWriteLogFile = false;
    const CommandLine commandLine("manifest-keys", kOpening, {ProjectOption(options)}, kClosing);
    if (const std::optional<int> status = commandLine.ParseOrExit(args))
    {
        return *status;
    }
    int status = 0;
    const std::unique_ptr<CommandEngine> engine =
        CommandEngine::StartProject("manifest-keys", options, status);
    if (!engine)
    {
        return status;
    }

    const std::string manifest =
        Paths::Combine(engine->Context().Paths.ProjectDir, "Content/Localization/Game/Game.manifest");
    if (!Files::Exists(manifest))
    {
        std::fprintf(stderr, "parlo manifest-keys: no manifest at %s (run GatherText first)\n",
                     manifest.c_str());
        return 1;
    }
    const std::vector<std::string> keys = parloFileHelper::ReadManifestKeys();
    for (const std::string& key : keys)
    {
        std::printf("%s\n", key.c_str());
    }
    if (keys.empty())
    {
        // Most texts live in namespaces; say why the list is empty rather than print nothing at all.
        std::fprintf(stderr,
                     "parlo manifest-keys: no keys at the top level of %s (keys inside namespaces are not "
                     "listed)\n",
                     manifest.c_str());
    }
    return 0;
}

} // namespace parlo::cli
