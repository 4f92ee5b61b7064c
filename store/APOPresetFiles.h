// Preset packages and preset files of the store.
#pragma once

class CAPOPresetFiles {};
