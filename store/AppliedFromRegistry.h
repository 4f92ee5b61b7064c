// Marks a value that the store applies right after reading it from the
// endpoint's configuration key. Setting IOConfigName or EngineShortName runs
// handlers that write the value to that key; for a value just read there,
// that write would put back what may meanwhile be stale (another process may
// have written a newer value) and wake every receiver once more. While the
// guard lives, those handlers leave the registry alone for that one value;
// any other value (one that a preset brings, say) is still written.
#pragma once

#include <string>

class CAPOPresetFileBase;

class CAppliedFromRegistry {
public:
    enum class Value { IOConfig, Engine };

    // The store is about to set the property of `which` to `text`, just
    // read from the registry. Guards nest; the outer one holds again after.
    CAppliedFromRegistry(CAPOPresetFileBase& store, Value which, std::wstring text);
    ~CAppliedFromRegistry();

    CAppliedFromRegistry(const CAppliedFromRegistry&) = delete;
    CAppliedFromRegistry& operator=(const CAppliedFromRegistry&) = delete;

private:
    const std::wstring*& Slot();

    CAPOPresetFileBase& store;
    Value which;
    std::wstring text;
    const std::wstring* previous;
};
