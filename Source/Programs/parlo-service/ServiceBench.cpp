// parlo-service-bench: translation throughput of each backend the service has on this machine,
// in texts per second, over the same few hundred game UI texts the tests use. Prints figures;
// asserts nothing. Run through scripts/bench-service.

#include "Programs/parlo-service/ApertiumModes.h"
#include "Programs/parlo-service/ApertiumTranslator.h"
#include "Programs/parlo-service/PseudoLocalizer.h"
#include "Programs/parlo-service/Testing/TestStrings.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace
{

using parlo::service::Translator;

// Translates the corpus in batches of `batch` texts (as the service does) until at least
// `minimumSeconds` have passed; returns texts per second, or a negative value on failure.
double Throughput(Translator& translator, const std::vector<std::string>& corpus, size_t batch,
                  double minimumSeconds, size_t& textsDone)
{
    using Clock = std::chrono::steady_clock;
    if (!translator.Translate({corpus.front()}).error.empty()) // starts a pipeline outside the timing
    {
        return -1.0;
    }
    textsDone = 0;
    const auto start = Clock::now();
    double elapsed = 0.0;
    while (elapsed < minimumSeconds)
    {
        for (size_t at = 0; at < corpus.size(); at += batch)
        {
            const std::vector<std::string> texts(corpus.begin() + at,
                                                 corpus.begin() + std::min(corpus.size(), at + batch));
            if (!translator.Translate(texts).error.empty())
            {
                return -1.0;
            }
            textsDone += texts.size();
        }
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    return static_cast<double>(textsDone) / elapsed;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string modes = argc > 1 ? argv[1] : "/usr/share/apertium/modes";
    const double minimumSeconds = argc > 2 ? std::stod(argv[2]) : 3.0;
    const auto& corpus = parlo::service::testing::GameUiTexts();
    constexpr size_t kBatch = 32;

    std::printf("%-28s %10s %10s %12s\n", "backend", "texts", "seconds", "texts/s");
    const auto report = [&](Translator& translator)
    {
        size_t done = 0;
        const auto start = std::chrono::steady_clock::now();
        const double rate = Throughput(translator, corpus, kBatch, minimumSeconds, done);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (rate < 0)
        {
            std::printf("%-28s %10s\n", translator.Name().c_str(), "failed");
            return;
        }
        std::printf("%-28s %10zu %10.2f %12.1f\n", translator.Name().c_str(), done, seconds, rate);
    };
    parlo::service::PseudoLocalizer pseudo;
    report(pseudo);
    for (const parlo::service::ApertiumPair& pair : parlo::service::ListApertiumPairs(modes))
    {
        if (pair.sourceLanguage != "en")
        {
            continue;
        }
        parlo::service::ApertiumTranslator apertium(pair);
        report(apertium);
    }
    std::printf("(%zu distinct texts per round, batches of %zu)\n", corpus.size(), kBatch);
    return 0;
}
