/*
 * Maps engine names to ready-made configuration records, built once on demand and then only read,
 * so that concurrent look-ups need no lock of their own. Lookup hands out pointers to records the
 * map owns, so an entry must not be removed or replaced after Build.
 */
#include "store/EngineDefaultConfigTable.h"

#include <iterator>

namespace {

const char kDefaultEngine[] = "ZVPLLS";

// Six pairs make a record with Count 6 and Size 12 + 6 * 8 = 60.
const _ZVAPOCOMAPI_ComponentPair kPellisPairs[] = {{1, 0}, {3, 1}, {2, 2}, {0, 3}, {4, 4}, {5, 5}};
const _ZVAPOCOMAPI_ComponentPair kCorvanPairs[] = {{0, 0}, {1, 1}};
const _ZVAPOCOMAPI_ComponentPair kLumoraPairs[] = {{0, 0}};

}  // namespace

const _ZVAPOCOMAPI_EngineConfig* CEngineDefaultConfigTable::Lookup(const char* engineName)
{
    std::call_once(m_built, [this] { Build(); });
    if (engineName) {
        const auto found = m_configs.find(engineName);
        // A listed name ends the search here, even when its record is null.
        if (found != m_configs.end())
            return found->second.get();
    }
    const auto fallback = m_configs.find(kDefaultEngine);
    return fallback != m_configs.end() ? fallback->second.get() : nullptr;
}

void CEngineDefaultConfigTable::Build()
{
    Add(kDefaultEngine, kPellisPairs, std::size(kPellisPairs));
    Add("Zelvor.Pellis", kPellisPairs, std::size(kPellisPairs));
    Add("ZVCRV", kCorvanPairs, std::size(kCorvanPairs));
    Add("Zelvor.Corvan", kCorvanPairs, std::size(kCorvanPairs));
    Add("QNLMRA", kLumoraPairs, std::size(kLumoraPairs));
    Add("QN.Lumora", kLumoraPairs, std::size(kLumoraPairs));
}

void CEngineDefaultConfigTable::Add(const char* name, const _ZVAPOCOMAPI_ComponentPair* pairs, size_t count)
{
    m_configs.emplace(name, MakeEngineConfig(pairs, count * sizeof(*pairs)));
}
