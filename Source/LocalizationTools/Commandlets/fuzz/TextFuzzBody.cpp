/*
 * Runs one input through each parser in turn and returns the first failed property as text. The
 * ini parser reads the raw bytes; the other parsers read the text decoded once from them. A parser
 * may fail on the input as long as it gives a message. A parser that succeeds must produce a
 * written form that reads back to the same written form. Every ini value is also tried as struct
 * text.
 */
#include "LocalizationTools/Commandlets/fuzz/TextFuzzBody.h"

#include "EngineLayer/Core/ConfigFile.h"
#include "EngineLayer/Core/StructText.h"
#include "EngineLayer/Core/TextEncoding.h"
#include "LocalizationTools/Commandlets/SourceGatherStep.h"
#include "LocalizationTools/Commandlets/TextChecks.h"
#include "LocalizationTools/Data/Archive.h"
#include "LocalizationTools/Data/Manifest.h"

#include <vector>

namespace parlo::loc
{
namespace
{

using Contents =
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::vector<std::string>>>>>;

// Snapshots sections and keys in order with all values of each key, so order and repeated values
// take part in the comparison.
Contents ContentsOf(const ConfigFile& file)
{
    Contents out;
    for (const std::string& name : file.SectionNames())
    {
        const ConfigSection* section = file.FindSection(name);
        std::vector<std::pair<std::string, std::vector<std::string>>> keys;
        for (const std::string& key : section->Keys())
        {
            keys.emplace_back(key, section->Values(key));
        }
        out.emplace_back(name, std::move(keys));
    }
    return out;
}

std::string CheckStructText(const std::string& value)
{
    const Result<StructValue> parsed = ParseStructText(value);
    // Success must come with an empty message and failure with a non-empty one; both other
    // pairings are rejected.
    if (parsed.ok() == !parsed.status().message().empty())
    {
        return "struct text: success and error disagree";
    }
    if (parsed.ok())
    {
        // The check compares written forms, not parsed values, so a first write may normalise the
        // text as long as writing again is stable.
        const std::string written = parsed->ToText();
        const Result<StructValue> again = ParseStructText(written);
        if (!again.ok() || again->ToText() != written)
        {
            return "struct text: written form does not read back";
        }
    }
    return {};
}

template <class Parse, class Write>
std::string CheckJson(const std::string& text, Parse parse, Write write, const char* what)
{
    const auto model = parse(text);
    if (!model.ok())
    {
        // A failure that carries a message passes, since rejecting bad input is allowed.
        return model.status().message().empty() ? std::string(what) + ": a failure without a message"
                                                : std::string();
    }
    const std::string written = write(*model);
    const auto again = parse(written);
    if (!again.ok() || write(*again) != written)
    {
        return std::string(what) + ": written form does not read back";
    }
    return {};
}

} // namespace

std::string FuzzProjectText(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    const std::string text = DecodeTextFile(bytes);

    const ConfigFile config = ConfigFile::FromBytes(bytes);
    // The contents are written with CRLF endings and read back, and must match what the original
    // bytes gave.
    const ConfigFile reread = ConfigFile::FromText(config.ToText(ConfigLineEnding::CrLf));
    if (ContentsOf(config) != ContentsOf(reread))
    {
        return "ini: written form does not read back";
    }
    for (const auto& section : ContentsOf(config))
    {
        for (const auto& key : section.second)
        {
            for (const std::string& value : key.second)
            {
                if (std::string failure = CheckStructText(value); !failure.empty())
                {
                    return failure;
                }
            }
        }
    }
    if (std::string failure = CheckStructText(text); !failure.empty())
    {
        return failure;
    }

    if (std::string failure = CheckJson(text, ParseManifestText, ManifestToText, "manifest");
        !failure.empty())
    {
        return failure;
    }
    if (std::string failure = CheckJson(text, ParseArchiveText, ArchiveToText, "archive"); !failure.empty())
    {
        return failure;
    }

    // Both settings are tried because skipping editor-only blocks changes which macros are read.
    for (bool editorOnly : {false, true})
    {
        for (const SourceTextMatch& match : ScanSourceText(text, editorOnly).texts)
        {
            // Every match must have a non-empty key and a 1-based line.
            if (match.key.empty() || match.line < 1)
            {
                return "source scan: a text without a key or line";
            }
        }
    }
    std::string why;
    if (!IsValidFormatPattern(text, why) && why.empty())
    {
        return "format pattern: invalid without a reason";
    }
    // Each word takes at least one byte, so more words than bytes would be an impossible count.
    if (CountWords(text) > text.size())
    {
        return "word count: more words than bytes";
    }
    return {};
}

} // namespace parlo::loc
