#pragma once

// Translation with an installed Apertium pair. The pair's pipeline runs once, as a long-lived chain
// of processes in null-flush mode: each text goes in as one NUL-terminated block and comes out as
// one. Protected pieces (ProtectedText.h) travel as Apertium "superblanks", which the pipeline
// passes through untouched, holding only a numbered marker; the original pieces are put back after
// translation. A text whose markers do not all come back exactly once is left untranslated.

#include "Programs/parlo-service/ApertiumModes.h"
#include "Programs/parlo-service/ProcessPipeline.h"
#include "Programs/parlo-service/Translator.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlo::service
{

// One text in Apertium's stream format, block number `sequence`, the protected pieces its markers
// stand for, and what the decoder needs to undo the pipeline's habits: it capitalises a word that
// follows a marker as if it began a sentence, and leaves double spaces where it dropped a word.
struct ApertiumBlock
{
    std::string stream;
    std::vector<std::string> protectedPieces;
    std::vector<bool> lowercaseAfter; // per marker: the source text after it starts in lower case
    bool collapseSpaces = true;       // the source's translatable text has no double spaces
};

ApertiumBlock EncodeForApertium(std::string_view text, int sequence);

// The translated text from the pipeline's output block, or nothing when the block is not the
// answer to block `sequence` or one of `block`'s markers is missing or repeated.
std::optional<std::string> DecodeFromApertium(std::string_view output, int sequence,
                                              const ApertiumBlock& block);

class ApertiumTranslator final : public Translator
{
public:
    explicit ApertiumTranslator(ApertiumPair pair);
    ~ApertiumTranslator() override;

    std::string Name() const override { return "Apertium " + pair_.mode; }
    const ApertiumPair& Pair() const { return pair_; }

    // Starts the pipeline on first use and again after it has failed. Calls are served one at a
    // time; texts of one call stream through the pipeline together.
    BatchTranslation Translate(const std::vector<std::string>& texts) override;

private:
    bool EnsureRunning(std::string& error);

    ApertiumPair pair_;
    std::mutex mutex_;
    std::unique_ptr<ProcessPipeline> pipeline_;
    int nextSequence_ = 1;
};

} // namespace parlo::service
