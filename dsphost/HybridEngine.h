// The second engine of hybrid processing: a further module, loaded under the
// platform name "iSST", that takes over some components of the first.
#pragma once

#include "dsphost/DspLibraryContext.h"

// Both run under the context's recursive mutex; loading unloads again when
// the second engine withdraws during its initialisation.
bool LoadISSTModule(DspLibraryContext* context);
bool UnloadISSTModule(DspLibraryContext* context);

// Tells both engines where a component runs after its flags changed.
void UpdateComponentEnable(DspEngineHandle handle, int32_t componentId);
// Switches the engines' input and output gains so that each is applied once.
void UpdateDisableInputOutputGains(DspEngineHandle handle);

// Whether some component up to the highest one created runs on the first
// engine.
bool AnyComponentOnFirstEngine(const DspLibraryContext& context);
