/*
 * Points the store's slot for one value at the guard's own text, then restores the earlier
 * pointer, so nested guards must end in reverse order.
 */
#include "store/AppliedFromRegistry.h"

#include "store/APOPresetFileBase.h"

CAppliedFromRegistry::CAppliedFromRegistry(CAPOPresetFileBase& store_, Value which_, std::wstring text_)
    : store(store_), which(which_), text(std::move(text_)), previous(Slot())
{
    Slot() = &text;
}

CAppliedFromRegistry::~CAppliedFromRegistry()
{
    Slot() = previous;
}

const std::wstring*& CAppliedFromRegistry::Slot()
{
    return which == Value::IOConfig ? store.IOConfigFromRegistry : store.EngineFromRegistry;
}
