#include "ModelFileReader.h"

#include <nlohmann/json.hpp>

#include "NamFileReader.h"
#include "VantorModelReader.h"
#include "core/BoundedFileReader.h"

namespace Vantor::UserModels
{
ModelLoadResult readModelFile (const juce::File& file, KernelChoice kernel)
{
    if (! Files::isRegularFile (file))
        return ModelLoadResult::failure (file.exists() ? "not a regular file" : "the file does not exist");
    if (file.getSize() > maximumModelFileBytes)
        return ModelLoadResult::failure ("the file is " + std::to_string (file.getSize() / (1024 * 1024))
                                         + " MB, more than the 16 MB a model file may have");

    const auto content = Files::readRegularFile (file, maximumModelFileBytes);
    if (! content.has_value())
        return ModelLoadResult::failure ("the file could not be read");
    return readModelText (static_cast<const char*> (content->getData()), content->getSize(), kernel);
}

ModelLoadResult readModelText (const char* text, size_t size, KernelChoice kernel)
{
    if (size > (size_t) maximumModelFileBytes)
        return ModelLoadResult::failure ("the text is more than the 16 MB a model file may have");

    // Parsed without exceptions: a damaged file is the common case here.
    const auto document = nlohmann::json::parse (text, text + size, nullptr, false);
    if (document.is_discarded())
        return ModelLoadResult::failure ("the file is not valid JSON (cut short, or not a model file)");
    return readModelDocument (document, kernel);
}

ModelLoadResult readModelDocument (const nlohmann::json& document, KernelChoice kernel)
{
    try
    {
        if (! document.is_object())
            return ModelLoadResult::failure ("the file is not a model: its JSON is not an object");
        if (document.contains ("architecture"))
            return readNamDocument (document, kernel);
        if (document.contains ("state_dict"))
            return readVantorDocument (document, kernel);
        return ModelLoadResult::failure ("the file is not a model: it has neither \"architecture\" (.nam) nor \"state_dict\"");
    }
    catch (const std::bad_alloc&)
    {
        return ModelLoadResult::failure ("not enough memory to build the model");
    }
    catch (const std::exception&)
    {
        return ModelLoadResult::failure ("the file's content is not what a model file holds");
    }
}
} // namespace Vantor::UserModels
