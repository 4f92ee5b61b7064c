#include "store/ZipDirectoryWalk.h"

bool CZipDirectoryWalk::Open(const SharedByteSource& package)
{
    reader = ZipOpenFileReader(package);
    if (!reader)
        return false;
    if (!ZipReadEndRecord(*reader, end)) {
        TraceLine(trace, L"Failed to read the end record.\n");
        return false;
    }
    return Rewind();
}

bool CZipDirectoryWalk::Rewind()
{
    if (reader->Seek(end.centralDirectoryOffset, SeekOrigin::Begin) == 0)
        return true;
    TraceLine(trace, L"Failed to position to the central directory.\n");
    return false;
}

bool CZipDirectoryWalk::ReadEntry(int entry, ZipCentralDirectoryHeader& header, char* name, size_t nameBytes)
{
    const wchar_t* reason = nullptr;
    return ReadZipCentralDirectoryEntry(*reader, header, name, nameBytes, reason) || FailEntry(entry, reason);
}

bool CZipDirectoryWalk::SkipIDMaps()
{
    ZipCentralDirectoryHeader header;
    char name[kZipEntryNameBytes];
    return ReadEntry(0, header, name, sizeof(name)) && ReadEntry(1, header, name, sizeof(name));
}

bool CZipDirectoryWalk::FailEntry(int entry, const wchar_t* reason)
{
    TraceLine(trace, L"Failed to read zip entry #%i, reason: '%s'.\n", entry, reason ? reason : L"");
    return false;
}
