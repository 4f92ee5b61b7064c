/*
 * Holds the two keys of one configuration open and requests change notifications on them. A
 * notification fires once, so Arm has to be called again after each change.
 */
#include "store/ReceiverKeyWatch.h"

bool CReceiverKeyWatch::Watches(HKEY root_, const std::wstring& configKey_, const std::wstring& ioConfigKey_) const
{
    return open && root == root_ && configKeyName == configKey_ && ioConfigKeyName == ioConfigKey_;
}

void CReceiverKeyWatch::Open(HKEY root_, const std::wstring& configKey_, const std::wstring& ioConfigKey_)
{
    Close();
    root = root_;
    configKeyName = configKey_;
    ioConfigKeyName = ioConfigKey_;
    configKey.Create(root, configKeyName.c_str(), KEY_READ);
    ioConfigKey.Create(root, ioConfigKeyName.c_str(), KEY_READ);
    // Set even if a key could not be opened, so Watches accepts the same names and a new attempt
    // needs another Open.
    open = true;
}

void CReceiverKeyWatch::Close()
{
    configKey = nullptr;
    ioConfigKey = nullptr;
    open = false;
}

bool CReceiverKeyWatch::Arm(HANDLE event)
{
    // Both keys are tried even if the first fails; with neither key open the result is true.
    bool armed = true;
    if (configKey)
        armed = RegNotifyChangeKeyValue(configKey.get(), TRUE, REG_NOTIFY_CHANGE_LAST_SET, event, TRUE) ==
                ERROR_SUCCESS;
    if (ioConfigKey)
        armed = RegNotifyChangeKeyValue(ioConfigKey.get(), TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET,
                                        event, TRUE) == ERROR_SUCCESS &&
                armed;
    return armed;
}
