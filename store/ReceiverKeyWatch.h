// The keys a waiting receive watches: the configuration key for value
// changes and the I/O-configuration key, below which every parameter key
// lies, for names and values, each in its whole subtree.
#pragma once

#include <windows.h>

#include "store/RegKeyHolder.h"

#include <string>

class CReceiverKeyWatch {
public:
    // Whether the watch holds these keys already.
    bool Watches(HKEY root, const std::wstring& configKey, const std::wstring& ioConfigKey) const;
    // Opens both keys, creating them when missing; a key that cannot be
    // opened is not watched.
    void Open(HKEY root, const std::wstring& configKey, const std::wstring& ioConfigKey);
    // Closing a key signals the notification it has pending.
    void Close();
    // Arms one notification on each open key; false when one could not be
    // armed (a key deleted under the watch, for one). Arming a key whose
    // notification has not fired yet adds nothing: one change ends both.
    bool Arm(HANDLE event);

private:
    bool open = false;
    HKEY root = nullptr;
    std::wstring configKeyName;
    std::wstring ioConfigKeyName;
    RegKeyHolder configKey;
    RegKeyHolder ioConfigKey;
};
