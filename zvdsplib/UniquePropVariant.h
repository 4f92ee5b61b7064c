// Owner of one PROPVARIANT: cleared when it goes and before it is filled again.
#pragma once

#include <windows.h>
#include <propidl.h>

class UniquePropVariant {
public:
    UniquePropVariant() { PropVariantInit(&value); }
    ~UniquePropVariant() { PropVariantClear(&value); }
    UniquePropVariant(const UniquePropVariant&) = delete;
    UniquePropVariant& operator=(const UniquePropVariant&) = delete;

    // Clears what is held and hands out the slot for an out-parameter.
    PROPVARIANT* put()
    {
        PropVariantClear(&value);
        return &value;
    }
    const PROPVARIANT& get() const { return value; }
    // The value for an interface that only reads it through a non-const pointer.
    PROPVARIANT* in() { return &value; }
    VARTYPE vt() const { return value.vt; }

private:
    PROPVARIANT value;
};
