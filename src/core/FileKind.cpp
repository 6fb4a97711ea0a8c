#include "FileKind.h"

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace Vantor::Files
{
FileKind kindOf (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return FileKind::missing;
#if JUCE_WINDOWS
    // The file system has no FIFOs a plain open would block on; device names
    // are refused by name where they matter.
    if (file.existsAsFile())
        return FileKind::regular;
    return file.isDirectory() ? FileKind::directory : FileKind::missing;
#else
    struct stat info {};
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
#endif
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
} // namespace Vantor::Files
