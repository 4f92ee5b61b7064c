/*
 * Looks a value up in small rule tables by component and parameter id; the first table that
 * matches decides, and 200 is the fallback.
 */
#include "store/ParamApplyPriority.h"

#include <cstddef>

namespace {
constexpr int32_t kEndpointComponent = -1;
constexpr int32_t kEngineComponent = 5;
constexpr int32_t kDefaultPriority = 200;

struct Rule {
    int32_t paramID;
    int32_t priority;
};

// Component -1's rules come before the rules for any component, so that
// they override those for the ids they name.
constexpr Rule kEndpointRules[] = {{-33, 1050}, {-32, 1100}, {-31, 1100}, {-28, 1100}, {-27, 1100}};
constexpr Rule kAnyComponentRules[] = {{-26, 1091}, {-6, 1090}};
constexpr Rule kEngineRules[] = {{9, 1000},   {10, 1000},  {58, 1000},  {59, 1000}, {13, 950}, {14, 950},
                                 {142, 948},  {143, 948},  {144, 949},  {130, 900}, {141, 900}};

template <std::size_t N>
bool Find(const Rule (&rules)[N], int32_t paramID, int32_t& priority)
{
    for (const Rule& rule : rules) {
        if (rule.paramID == paramID) {
            priority = rule.priority;
            return true;
        }
    }
    return false;
}
}  // namespace

int32_t ParamApplyPriority(int32_t componentID, int32_t paramID)
{
    // Find writes the priority only on a match, so a failed lookup leaves nothing behind for the
    // next one.
    int32_t priority = kDefaultPriority;
    if (componentID == kEndpointComponent && Find(kEndpointRules, paramID, priority))
        return priority;
    if (Find(kAnyComponentRules, paramID, priority))
        return priority;
    // Component 5 with id 9 gives 1000, while component 3 with id 9 falls through to 200; id -6
    // gives 1090 for both.
    if (componentID == kEngineComponent && Find(kEngineRules, paramID, priority))
        return priority;
    return kDefaultPriority;
}
