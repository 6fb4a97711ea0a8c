#include "OutputFile.h"

namespace Vantor::Cli
{
namespace
{
class DiskFile final : public OutputFile
{
public:
    explicit DiskFile (const juce::File& file) : stream (std::make_unique<juce::FileOutputStream> (file)) {}

    bool openedOk() const { return stream->openedOk(); }

    void flush() override { stream->flush(); }
    bool setPosition (juce::int64 position) override { return keep (stream->setPosition (position)); }
    juce::int64 getPosition() override { return stream->getPosition(); }
    bool write (const void* data, size_t numBytes) override { return keep (stream->write (data, numBytes)); }

    juce::Result close() override
    {
        // flush() writes the last buffer and syncs; both leave their errno in
        // the status. A short write leaves none: the caller compares sizes.
        stream->flush();
        const auto status = stream->getStatus();
        stream.reset();
        if (status.failed())
            return status;
        return failed ? juce::Result::fail ("write error") : juce::Result::ok();
    }

private:
    bool keep (bool ok)
    {
        failed = failed || ! ok;
        return ok;
    }

    std::unique_ptr<juce::FileOutputStream> stream;
    bool failed = false;
};
} // namespace

std::unique_ptr<OutputFile> openOutputFile (const juce::File& file)
{
    auto disk = std::make_unique<DiskFile> (file);
    if (! disk->openedOk())
        return nullptr;
    return disk;
}
} // namespace Vantor::Cli
