#include "BoundedFileReader.h"
#include "FileKind.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace Vantor::Files
{
bool isRegularFile (const juce::File& file)
{
    return kindOf (file) == FileKind::regular;
}

#if JUCE_WINDOWS
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, juce::int64 maximumBytes)
{
    if (maximumBytes < 0 || ! isRegularFile (file) || file.getSize() > maximumBytes)
        return std::nullopt;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return std::nullopt;

    juce::MemoryBlock content;
    if (in.readIntoMemoryBlock (content, (ssize_t) maximumBytes + 1) > (size_t) maximumBytes)
        return std::nullopt;
    return content;
}
#else
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, juce::int64 maximumBytes)
{
    if (maximumBytes < 0 || ! isRegularFile (file))
        return std::nullopt;

    // The path may be replaced by a FIFO between the check and the open: a
    // non-blocking open never waits for a writer, and the opened file is
    // checked again. Reading a regular file ignores the flag.
    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;

    struct stat info {};
    std::optional<juce::MemoryBlock> content;

    if (::fstat (descriptor, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= maximumBytes)
    {
        juce::MemoryBlock bytes ((size_t) info.st_size + 1);
        size_t total = 0;
        bool failed = false;

        // One byte more than allowed tells a file that grew past the cap.
        while (total <= (size_t) maximumBytes)
        {
            if (total == bytes.getSize())
                bytes.setSize (juce::jmin ((size_t) maximumBytes + 1, bytes.getSize() * 2));

            const auto got = ::read (descriptor, static_cast<char*> (bytes.getData()) + total, bytes.getSize() - total);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                failed = true;
            if (got <= 0)
                break;
            total += (size_t) got;
        }

        if (! failed && total <= (size_t) maximumBytes)
        {
            bytes.setSize (total);
            content = std::move (bytes);
        }
    }

    ::close (descriptor);
    return content;
}
#endif
} // namespace Vantor::Files
