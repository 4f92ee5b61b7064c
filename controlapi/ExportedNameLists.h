// The name lists the endpoint exports hand out (user profiles, content
// types, I/O configurations): arrays of C-allocated wide strings that the
// caller gives back to the matching Free export.
#pragma once

#include <windows.h>

#include "controlapi/EndpointContext.h"

#include <cstdint>
#include <string>
#include <vector>

// The names of the subkeys of `keyPath` under `root`, in enumeration order;
// none when the key cannot be opened for reading.
std::vector<std::wstring> SubKeyNames(HKEY root, const std::wstring& keyPath);

// The subkeys of `keyPath` as a list under the change tag `listTag`: a
// caller whose `tag` is current gets count 0 and a null list; otherwise the
// whole list, and `tag` (unless it is all ones) receives the current one.
// `scopeName`, when given, is the trace scope of a list that goes out, and
// `mismatchFormat` its trace of the caller's and the current tag. False,
// with the error recorded, for a missing output or a failed allocation.
BOOL ListSubKeysUnderTag(ZVAPOCOMAPI_EndpointContext& endpoint, const void* handle, const std::wstring& keyPath,
                         CListChangeTag& listTag, int* count, wchar_t*** list, uint64_t* tag,
                         const wchar_t* scopeName, const wchar_t* mismatchFormat);

// One of the store's listings (its UTF-8 lists) handed out as a wide list;
// false, with the error recorded, for a missing output or a failed
// allocation.
using StoreListing = uint32_t (CAPOPresetFileBase::*)(uint32_t* count, char*** list);
BOOL HandOutStoreListing(ZVAPOCOMAPI_EndpointContext& endpoint, StoreListing listing, unsigned* count,
                         wchar_t*** list);
// Its counterpart: the store's free of such a list; error 0 and TRUE.
using StoreListingFree = void (CAPOPresetFileBase::*)(int count, wchar_t** list);
BOOL FreeStoreListing(ZVAPOCOMAPI_EndpointContext& endpoint, StoreListingFree free, int count, wchar_t** list);

// A name list stays the caller's to free after the endpoint it came from has
// gone: the free exports, whose frame refuses a handle that is no longer
// live, free it here (untraced). TRUE when a list was given.
BOOL FreeNameListWithoutContext(int count, wchar_t** list);

// The internal free of a list of ListSubKeysUnderTag: a given list is freed
// inside the trace scope `scopeName`; error 0 and TRUE for a live handle.
BOOL FreeListedNames(const void* epHandle, int count, wchar_t** list, const wchar_t* scopeName);
