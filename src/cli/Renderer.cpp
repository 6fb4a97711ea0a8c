#include "Renderer.h"

#include <ostream>

#include "BatchRun.h"
#include "Failure.h"
#include "FileRender.h"
#include "ParameterText.h"
#include "RenderOptions.h"
#include "processor/MainProcessor.h"

namespace Vantor::Cli
{
int runRenderer (const juce::StringArray& arguments, std::ostream& out, std::ostream& err, bool errIsTerminal,
                 const std::atomic<int>* stopSignal)
{
    Options options;
    if (auto failure = parseOptions (arguments, options))
        return fail (err, failure->message);

    if (options.help)
    {
        out << usageText();
        return 0;
    }

    // Reads presets, creates nothing on disk.
    MainProcessor processor { Service::PresetManager::FolderPolicy::leaveAsIs };

    if (options.listParams)
    {
        listParameters (processor, out);
        return 0;
    }

    if (options.listPresets)
    {
        for (const auto& name : processor.getPresetManager().getAllPresets())
            if (name != Service::PresetManager::comingSoonEntry)
                out << name << "\n";
        return 0;
    }

    // The settings are checked once, before any file is touched.
    if (auto failure = configure (processor, options))
        return fail (err, failure->message);

    return runJobs (options, juce::File::getCurrentWorkingDirectory(), out, err, errIsTerminal, stopSignal);
}
} // namespace Vantor::Cli
