// parlo manifest-keys: the text keys of the Game target's manifest, one per line, in document
// order, as the plugin reads them.

#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Headless/PosixFiles/PosixFileSystem.h"
#include "Programs/parlo/Commands.h"
#include "parloFileHelper.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace parlo::cli
{
namespace
{

// The usage text, printed on stdout for --help and after every usage error on stderr.
constexpr const char* kUsage =
    "usage: parlo manifest-keys [--project P]\n"
    "\n"
    "Prints the keys of the Game target's manifest (Content/Localization/Game/Game.manifest), one\n"
    "per line, in document order; a key used by several texts is printed each time. Only the texts\n"
    "at the manifest's top level are listed, not those inside namespaces.\n"
    "\n"
    "  --project P    the project: a .uproject file or the folder holding one (default: .)\n"
    "\n"
    "Exit status: 0 done (also for a manifest without keys); 1 no manifest; 2 wrong usage or no\n"
    "project found.\n";

// Every usage fault prints the message, then the full usage, and yields status 2.
int UsageError(const std::string& message)
{
    std::fprintf(stderr, "parlo manifest-keys: %s\n\n%s", message.c_str(), kUsage);
    return 2;
}

} // namespace

int RunManifestKeys(const Args& args)
{
    std::string projectArg = ".";
    // Arguments are scanned in order, so a later --project replaces an earlier one. Anything else,
    // a bare path included, is rejected.
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h")
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--project")
        {
            // A --project given as the last argument has no value to take, so it is a usage error
            // rather than a silent fall back to the default.
            if (i + 1 >= args.size())
            {
                return UsageError("--project needs a value");
            }
            projectArg = args[++i];
        }
        else if (arg.rfind("--project=", 0) == 0)
        {
            projectArg = arg.substr(std::string("--project=").size());
        }
        else
        {
            return UsageError("unexpected argument '" + arg + "'");
        }
    }

    std::string error;
    // A project that cannot be found gets status 2, like a usage error, as the usage text
    // promises.
    const std::optional<ProjectPaths> project = FindProject(projectArg, "", error);
    if (!project)
    {
        std::fprintf(stderr, "parlo manifest-keys: %s\n", error.c_str());
        return 2;
    }
    // Only the project paths and a file system are set in the context. ScopedEngine installs it
    // for the rest of this function, so ReadManifestKeys runs with it in place.
    PosixFileSystem files;
    EngineContext context;
    context.Paths = *project;
    context.FileSystem = &files;
    ScopedEngine installed(context);

    const std::string manifest =
        Paths::Combine(project->ProjectDir, "Content/Localization/Game/Game.manifest");
    // The manifest's absence is checked first, so that it gets its own message and status 1,
    // distinct from a manifest without keys.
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
    // An empty list still exits 0. The notice goes to stderr, so stdout stays empty for scripts.
    return 0;
}

} // namespace parlo::cli
