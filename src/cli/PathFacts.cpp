#include "PathFacts.h"

#include <sys/stat.h>
#include <unistd.h>

namespace Vantor::Cli
{
FileKind kindOf (const juce::File& file)
{
    struct stat info;
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return FileKind::missing;
    if (S_ISREG (info.st_mode))
        return FileKind::regular;
    if (S_ISDIR (info.st_mode))
        return FileKind::directory;
    if (S_ISFIFO (info.st_mode))
        return FileKind::fifo;
    if (S_ISCHR (info.st_mode))
        return FileKind::characterDevice;
    if (S_ISBLK (info.st_mode))
        return FileKind::blockDevice;
    if (S_ISSOCK (info.st_mode))
        return FileKind::socket;
    return FileKind::other;
}

bool isWriteProtected (const juce::File& file)
{
    struct stat info;
    const auto* path = file.getFullPathName().toRawUTF8();
    if (::stat (path, &info) != 0 || ! S_ISREG (info.st_mode))
        return false;
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access (path, W_OK) != 0;
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat first, second;
    if (::stat (a.getFullPathName().toRawUTF8(), &first) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return a == b;
}

juce::String describe (FileKind kind)
{
    switch (kind)
    {
        case FileKind::missing: return "missing";
        case FileKind::regular: return "a regular file";
        case FileKind::directory: return "a directory";
        case FileKind::fifo: return "a FIFO (named pipe)";
        case FileKind::characterDevice: return "a character device";
        case FileKind::blockDevice: return "a block device";
        case FileKind::socket: return "a socket";
        case FileKind::other: break;
    }
    return "not a regular file";
}
} // namespace Vantor::Cli
