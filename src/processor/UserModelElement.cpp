#include "UserModelElement.h"

#include "state/StateDocument.h"

namespace Vantor::UserModelElement
{
void write (juce::XmlElement& root, const char* tag, const UserModelLoader& loader)
{
    const auto status = loader.getStatus();
    if (status.playsBuiltIn())
        return;
    auto* model = root.createNewChildElement (tag);
    model->setAttribute (pathAttribute, status.path);
    model->setAttribute (hashAttribute, status.hash);
}

void read (juce::XmlElement& root, const char* tag, UserModelLoader& loader)
{
    auto* model = Vantor::State::findChild (root, tag);
    if (model == nullptr)
    {
        if (loader.getRequestedPath().isNotEmpty())
            loader.request ({});
        return;
    }

    const auto path = model->getStringAttribute (pathAttribute);
    const auto hash = model->getStringAttribute (hashAttribute);
    root.removeChildElement (model, true);
    // The same model again (an undo, an A/B switch) is not loaded again.
    if (path == loader.getRequestedPath() && (path.isEmpty() || loader.getStatus().hash == hash))
        return;
    if (juce::File::isAbsolutePath (path))
        loader.request (path, hash, true);
    else
        loader.request ({});
}
} // namespace Vantor::UserModelElement
