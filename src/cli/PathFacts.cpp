#include "PathFacts.h"

#include <sys/stat.h>
#include <unistd.h>

namespace Vantor::Cli
{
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

} // namespace Vantor::Cli
