#pragma once

// An ini file as the engine reads and writes it: ordered [Section]s holding ordered, possibly
// repeated Key=Value lines. Section and key names compare without regard to case but keep the case
// they were written in.
//
// Reading. The bytes may be UTF-16LE with a byte-order mark, UTF-8 with or without one, or ASCII,
// with CRLF or LF line ends. Whitespace around names and values is dropped. A value that starts with
// a double quote has its quotes stripped and \" and \\ undone. Lines that start with ';' are
// comments. The prefixes of Default*.ini files are applied over the values of the same section
// read so far, line by line:
//   Key=V    adds V (so repeated plain keys form an array, as in Saved/ files and scripts)
//   +Key=V   adds V unless that exact value is already there
//   .Key=V   adds V even when it is already there
//   -Key=V   removes the first value equal to V
//   !Key=    removes every value of Key
// The lines themselves are kept as written (prefix, quotes, comments), so a file saved after a
// change still holds every section and key the caller did not change, in the form it had.
//
// Writing. A key changed through Set/Add/Remove is rewritten as plain lines at the place of its
// first line. ToBytes gives UTF-8 when the whole text is ASCII and UTF-16LE with a byte-order mark
// otherwise (what the editor does), with the line end the caller chooses.
//
// Files. The class only parses and prints: a caller reads the bytes through the file-system port
// (EngineLayer/Core/FileSystem.h) and parses them with FromBytes, and writes ToBytes through it.
//
// Not thread-safe: one thread at a time per object.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlo
{

// What a written line does to its key's values (the Default*.ini prefixes).
enum class ConfigLineOp : char
{
    Add = 0,            // Key=V
    AddUnique = '+',    // +Key=V
    AddDuplicate = '.', // .Key=V
    Remove = '-',       // -Key=V
    Clear = '!',        // !Key=
};

// One line of a section as read (or as it will be written).
struct ConfigLine
{
    // True for a comment or any other line that holds no Key=Value; it is written back as it was.
    bool isOpaque = false;
    ConfigLineOp op = ConfigLineOp::Add;
    std::string key;   // without prefix, as written
    std::string value; // unquoted and unescaped
    std::string text;  // the whole line as it is written to a file, without line end
};

class ConfigSection
{
public:
    explicit ConfigSection(std::string name) : name_(std::move(name)) {}

    // The name as first written.
    const std::string& Name() const { return name_; }

    // The names of the keys that have at least one value, in order of first appearance, each in the
    // case of its first line.
    std::vector<std::string> Keys() const;

    // Every value of the key after the prefixes are applied, in order; empty when there is none.
    std::vector<std::string> Values(std::string_view key) const;

    // The first value of the key, as the engine's single-value lookup gives it; nullopt when the key
    // has no value.
    std::optional<std::string> First(std::string_view key) const;

    // The lines as read or edited, in order.
    const std::vector<ConfigLine>& Lines() const { return lines_; }

private:
    friend class ConfigFile;

    std::string name_;
    std::vector<ConfigLine> lines_;
};

enum class ConfigLineEnding
{
    CrLf,
    Lf,
};

enum class ConfigEncoding
{
    Auto,       // UTF-8 when the text is ASCII, else UTF-16LE with a byte-order mark
    Utf8,       // UTF-8 without a byte-order mark
    Utf16LeBom, // UTF-16LE with a byte-order mark
};

class ConfigFile
{
public:
    ConfigFile() = default;

    // Parses text already decoded to UTF-8 (line ends CRLF or LF). Never fails: lines that are not
    // understood are kept as opaque lines. Sections written twice are merged into the first.
    static ConfigFile FromText(std::string_view utf8);

    // Decodes file bytes (UTF-16LE/BE with BOM, UTF-8 with or without BOM) and parses them.
    static ConfigFile FromBytes(const std::vector<uint8_t>& bytes);

    // Section names in file order, as written.
    std::vector<std::string> SectionNames() const;
    const ConfigSection* FindSection(std::string_view section) const;
    bool HasSection(std::string_view section) const { return FindSection(section) != nullptr; }

    // The first value of the key (see ConfigSection::First); nullopt when the section or key has none.
    std::optional<std::string> GetString(std::string_view section, std::string_view key) const;
    // Every value of the key in order; empty when the section or key has none.
    std::vector<std::string> GetArray(std::string_view section, std::string_view key) const;
    // The first value read as a bool: "True"/"False" in any case, also "1"/"0" and "yes"/"no";
    // nullopt when absent or not a bool.
    std::optional<bool> GetBool(std::string_view section, std::string_view key) const;

    // The edits below return false and change nothing when a name is empty, a section name holds
    // ']' or a line break, a key holds '=' or a line break or starts with a prefix character or ';',
    // or a value holds a line break (none of these can be written to an ini line). The section is
    // created at the end of the file when it does not exist.

    // Replaces every value of the key with this one value.
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    // Replaces every value of the key with these values (no values removes the key).
    bool SetArray(std::string_view section, std::string_view key, const std::vector<std::string>& values);
    // Appends one value to the key (after its last line, or at the end of the section).
    bool Add(std::string_view section, std::string_view key, std::string_view value);
    // Removes every value of the key equal to `value`; returns whether one was removed.
    bool RemoveValue(std::string_view section, std::string_view key, std::string_view value);
    // Removes the key and all its lines; returns whether it had any.
    bool RemoveKey(std::string_view section, std::string_view key);
    // Removes the section; returns whether it existed.
    bool RemoveSection(std::string_view section);

    // The file text: each section as "[Name]" and its lines, a blank line after each section.
    std::string ToText(ConfigLineEnding ending) const;
    // The file's bytes: the text in `encoding` (Auto: UTF-8 when it is ASCII, else UTF-16LE with a
    // byte-order mark), for IFileSystem::WriteFile.
    std::vector<uint8_t> ToBytes(ConfigLineEnding ending,
                                 ConfigEncoding encoding = ConfigEncoding::Auto) const;

    // Lines found before the first section header (comments), kept and written first.
    const std::vector<ConfigLine>& Preamble() const { return preamble_; }

private:
    ConfigSection* FindSectionMutable(std::string_view section);
    ConfigSection& SectionForEdit(std::string_view section);

    std::vector<ConfigLine> preamble_;
    std::vector<ConfigSection> sections_;
};

// Sets one key of one section in ini text (already decoded to UTF-8) with the smallest change, for
// files that people keep under source control and compare line by line. Every line of the key in
// that section, whatever its prefix and in every place the section is written, gives way to one
// plain Key=Value line at the place of the first (keeping the key's written case and that line's
// line end); without such a line, the line goes after the section's last line that is neither
// blank nor a comment; without the section, a blank line and the section go at the end. Every
// other byte stays as it was: comments, blank lines, repeated sections, line ends. New line ends
// are `ending`. Nothing when the edit cannot be written (the same rules as ConfigFile::Set).
std::optional<std::string> SetConfigValueInText(std::string_view text, std::string_view section,
                                                std::string_view key, std::string_view value,
                                                ConfigLineEnding ending);

// Compares two names the way the engine compares section and key names (ASCII case-insensitive).
bool ConfigNamesEqual(std::string_view a, std::string_view b);

// Parses one value as written after '=': whitespace trimmed, quotes stripped, \" and \\ undone.
std::string UnquoteConfigValue(std::string_view written);

// The form in which a value is written after '=': as it is, or quoted with \" and \\ escaped when
// it starts or ends with whitespace or starts with a double quote (so that it reads back the same).
std::string QuoteConfigValueIfNeeded(std::string_view value);

} // namespace parlo
