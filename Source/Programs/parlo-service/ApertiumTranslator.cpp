#include "Programs/parlo-service/ApertiumTranslator.h"

#include "Programs/parlo-service/ProtectedText.h"
#include "Programs/parlo-service/TextCase.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace parlo::service
{
namespace
{

// How long the pipeline may stay silent while it owes output before it is taken as hung.
constexpr int kIdleTimeoutMs = 30000;

constexpr std::string_view kMarkerPrefix = "parlo:";
constexpr std::string_view kSequencePrefix = "parlo:s";
constexpr std::string_view kEndMarker = "parlo:end";

// Characters that have a meaning in Apertium's stream format and must be escaped in text.
constexpr std::string_view kStreamSpecials = "\\[]^$/@<>{}";

void AppendEscaped(std::string& out, std::string_view text)
{
    for (const char c : text)
    {
        if (c == '~')
        {
            // The post-generator joins words at '~'; a literal one travels as a blank of its own.
            out += "[~]";
            continue;
        }
        if (kStreamSpecials.find(c) != std::string_view::npos)
        {
            out += '\\';
        }
        out += c;
    }
}

std::string Unescaped(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\' && i + 1 < text.size())
        {
            ++i;
        }
        out += text[i];
    }
    return out;
}

bool ParseNumber(std::string_view digits, int& value)
{
    if (digits.empty() || digits.size() > 9)
    {
        return false;
    }
    value = 0;
    for (const char c : digits)
    {
        if (c < '0' || c > '9')
        {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return true;
}

struct OutputToken
{
    int marker = -1; // index of a protected piece, or -1 for text
    std::string text;
};

void TrimSpaces(std::string& text, bool front, bool back)
{
    if (back)
    {
        const size_t last = text.find_last_not_of(' ');
        text.erase(last == std::string::npos ? 0 : last + 1);
    }
    if (front)
    {
        text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size()
                                                                       : text.find_first_not_of(' '));
    }
}

// The block numbers named in a stretch of pipeline output.
std::vector<int> SequenceMarkers(std::string_view output)
{
    std::vector<int> sequences;
    const std::string opening = "[" + std::string(kSequencePrefix);
    for (size_t at = output.find(opening); at != std::string_view::npos; at = output.find(opening, at + 1))
    {
        const size_t digits = at + opening.size();
        const size_t close = output.find(']', digits);
        int number = 0;
        if (close != std::string_view::npos && ParseNumber(output.substr(digits, close - digits), number))
        {
            sequences.push_back(number);
        }
    }
    return sequences;
}

void CollapseSpaces(std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        if (c != ' ' || out.empty() || out.back() != ' ')
        {
            out += c;
        }
    }
    text = std::move(out);
}

} // namespace

ApertiumBlock EncodeForApertium(std::string_view text, int sequence)
{
    ApertiumBlock block;
    block.stream = "[" + std::string(kSequencePrefix) + std::to_string(sequence) + "]";
    for (const TextPiece& piece : SplitProtected(text))
    {
        if (piece.isProtected)
        {
            block.stream +=
                "[" + std::string(kMarkerPrefix) + std::to_string(block.protectedPieces.size()) + "]";
            block.protectedPieces.push_back(piece.text);
            block.lowercaseAfter.push_back(false);
            continue;
        }
        if (!block.lowercaseAfter.empty())
        {
            block.lowercaseAfter.back() = piece.text[0] >= 'a' && piece.text[0] <= 'z';
        }
        if (piece.text.find("  ") != std::string::npos)
        {
            block.collapseSpaces = false;
        }
        AppendEscaped(block.stream, piece.text);
    }
    // The pipeline treats the end of a block as the end of a sentence and may swallow the last
    // punctuation mark; a sacrificial full stop before the end marker takes that role.
    block.stream += ".[" + std::string(kEndMarker) + "]";
    return block;
}

std::optional<std::string> DecodeFromApertium(std::string_view output, int sequence,
                                              const ApertiumBlock& block)
{
    const std::vector<std::string>& protectedPieces = block.protectedPieces;
    std::vector<OutputToken> tokens(1);
    std::vector<int> seen(protectedPieces.size(), 0);
    bool sequenceSeen = false;
    bool endSeen = false;
    size_t tailStart = 0; // the token after the end marker, which must stay empty
    for (size_t i = 0; i < output.size(); ++i)
    {
        const char c = output[i];
        if (c == '\\' && i + 1 < output.size())
        {
            tokens.back().text += output[++i];
            continue;
        }
        if (c != '[')
        {
            tokens.back().text += c;
            continue;
        }
        size_t close = i + 1;
        while (close < output.size() && output[close] != ']')
        {
            close += output[close] == '\\' ? 2 : 1;
        }
        if (close >= output.size())
        {
            return std::nullopt;
        }
        const std::string_view blank = output.substr(i + 1, close - i - 1);
        i = close;
        if (endSeen && !Unescaped(blank).empty())
        {
            return std::nullopt;
        }
        int number = 0;
        if (blank.starts_with(kSequencePrefix) && ParseNumber(blank.substr(kSequencePrefix.size()), number))
        {
            if (number != sequence || sequenceSeen)
            {
                return std::nullopt;
            }
            sequenceSeen = true;
        }
        else if (blank == kEndMarker)
        {
            endSeen = true;
            // Drop the sacrificial full stop if the pipeline kept it.
            std::string& before = tokens.back().text;
            TrimSpaces(before, false, true);
            if (!before.empty() && before.back() == '.')
            {
                before.pop_back();
            }
            tailStart = tokens.size();
            tokens.push_back({});
        }
        else if (blank.starts_with(kMarkerPrefix) && ParseNumber(blank.substr(kMarkerPrefix.size()), number))
        {
            if (number >= static_cast<int>(protectedPieces.size()) || seen[number]++ != 0)
            {
                return std::nullopt;
            }
            tokens.push_back({number, std::string()});
            tokens.push_back({});
        }
        else
        {
            tokens.back().text += Unescaped(blank);
        }
    }
    if (!sequenceSeen || !endSeen)
    {
        return std::nullopt;
    }
    std::string& tail = tokens[tailStart].text;
    if (tail.find_first_not_of(" \r\n") != std::string::npos)
    {
        return std::nullopt;
    }
    tokens.pop_back();
    for (const int count : seen)
    {
        if (count != 1)
        {
            return std::nullopt;
        }
    }
    // Translated runs started and ended with a non-space when they went in (spaces belong to the
    // protected pieces); the pipeline's own spacing at those edges is dropped.
    std::string text;
    for (size_t t = 0; t < tokens.size(); ++t)
    {
        OutputToken& token = tokens[t];
        if (token.marker >= 0)
        {
            text += protectedPieces[token.marker];
            continue;
        }
        const bool afterMarkerOrStart = t == 0 || tokens[t - 1].marker >= 0;
        const bool beforeMarkerOrEnd = t + 1 == tokens.size() || tokens[t + 1].marker >= 0;
        TrimSpaces(token.text, afterMarkerOrStart, beforeMarkerOrEnd);
        if (block.collapseSpaces)
        {
            CollapseSpaces(token.text);
        }
        if (t > 0 && tokens[t - 1].marker >= 0 && block.lowercaseAfter[tokens[t - 1].marker])
        {
            LowercaseFirstLetter(token.text);
        }
        text += token.text;
    }
    return text;
}

ApertiumTranslator::ApertiumTranslator(ApertiumPair pair) : pair_(std::move(pair)) {}

ApertiumTranslator::~ApertiumTranslator() = default;

bool ApertiumTranslator::EnsureRunning(std::string& error)
{
    if (pipeline_)
    {
        return true;
    }
    std::ifstream file(pair_.modeFile, std::ios::binary);
    if (!file)
    {
        error = "cannot read " + pair_.modeFile.string();
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    std::string parseError;
    const auto stages = ParseModePipeline(text.str(), parseError);
    if (!stages)
    {
        error = pair_.modeFile.string() + ": " + parseError;
        return false;
    }
    pipeline_ = ProcessPipeline::Start(*stages, error);
    return pipeline_ != nullptr;
}

BatchTranslation ApertiumTranslator::Translate(const std::vector<std::string>& texts)
{
    BatchTranslation result;
    result.texts.resize(texts.size());

    std::vector<size_t> toSend;
    for (size_t i = 0; i < texts.size(); ++i)
    {
        if (HasTranslatableText(SplitProtected(texts[i])))
        {
            toSend.push_back(i);
        }
        else
        {
            result.texts[i] = texts[i]; // nothing a translator could change
        }
    }
    if (toSend.empty())
    {
        return result;
    }

    std::lock_guard lock(mutex_);
    std::string error;
    if (!EnsureRunning(error))
    {
        return {{}, "Apertium " + pair_.mode + " could not start: " + error};
    }
    std::vector<ApertiumBlock> blocks;
    std::map<int, size_t> positionOfSequence;
    std::string input;
    for (const size_t index : toSend)
    {
        const int sequence = nextSequence_++;
        positionOfSequence[sequence] = blocks.size();
        blocks.push_back(EncodeForApertium(texts[index], sequence));
        input += blocks.back().stream;
        input += '\0';
    }
    // A closing block tells when every answer is in, even if the pipeline should merge two blocks.
    const int closingSequence = nextSequence_++;
    input += EncodeForApertium("", closingSequence).stream;
    input += '\0';

    // Writing and reading run side by side so that neither end of the pipeline fills up and stalls.
    bool writeFailed = false;
    std::thread writer([&] { writeFailed = !pipeline_->Write(input); });
    bool readFailed = false;
    for (;;)
    {
        std::string output;
        if (!pipeline_->ReadUntilNul(output, kIdleTimeoutMs))
        {
            readFailed = true;
            break;
        }
        const std::vector<int> sequences = SequenceMarkers(output);
        if (std::find(sequences.begin(), sequences.end(), closingSequence) != sequences.end())
        {
            break;
        }
        // A block holding more or less than one answer cannot be split safely: its texts stay
        // untranslated.
        if (sequences.size() != 1)
        {
            continue;
        }
        const auto found = positionOfSequence.find(sequences[0]);
        if (found != positionOfSequence.end())
        {
            const size_t position = found->second;
            result.texts[toSend[position]] = DecodeFromApertium(output, sequences[0], blocks[position]);
        }
    }
    if (readFailed)
    {
        pipeline_->Shutdown();
    }
    writer.join();
    if (readFailed || writeFailed)
    {
        pipeline_.reset(); // started again on the next call
        return {{}, "Apertium " + pair_.mode + " stopped responding"};
    }
    return result;
}

} // namespace parlo::service
