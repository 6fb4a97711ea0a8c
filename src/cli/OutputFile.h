#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace Vantor::Cli
{
// Where a render's bytes go before they replace the target: the temporary
// file. A file stream flushes its last buffer when it closes and has nowhere
// to say that failed, so closing is a call of its own that answers.
class OutputFile : public juce::OutputStream
{
public:
    // Flushes, syncs and closes; the first failure since opening, if any.
    // Nothing may be written afterwards.
    virtual juce::Result close() = 0;
};

// Opens (creates) the file to write a render to; null when it cannot.
using OutputOpener = std::function<std::unique_ptr<OutputFile> (const juce::File&)>;

// The program's: a file on disk, every write's status kept.
std::unique_ptr<OutputFile> openOutputFile (const juce::File& file);

// What an audio writer is handed: it deletes its stream, and the file must
// outlive it to be closed and checked. Counts how far the writer wrote into
// a number its lender owns, as the writer's last flush happens while the
// writer (and with it this stream) is being deleted.
class LentStream final : public juce::OutputStream
{
public:
    LentStream (juce::OutputStream& target, juce::int64& furthestByteWritten)
        : file (target), end (furthestByteWritten)
    {
    }

    void flush() override { file.flush(); }
    bool setPosition (juce::int64 position) override { return file.setPosition (position); }
    juce::int64 getPosition() override { return file.getPosition(); }

    bool write (const void* data, size_t numBytes) override
    {
        const auto ok = file.write (data, numBytes);
        end = juce::jmax (end, file.getPosition());
        return ok;
    }

private:
    juce::OutputStream& file;
    // The size the file must have once closed: its furthest written byte.
    juce::int64& end;
};
} // namespace Vantor::Cli
