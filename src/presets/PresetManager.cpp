#include "PresetManager.h"
#include "BuiltInPresets.h"
#include "state/StateDocument.h"
#include "core/BoundedFileReader.h"

namespace Service
{
namespace
{
constexpr const char* placeholderTag = "placeholder";

// Presets are a few kilobytes; anything far larger is not one of ours and is
// not worth reading into memory.
constexpr juce::int64 maximumPresetFileBytes = 4 * 1024 * 1024;

// Leaves room for the extension within the usual 255-byte file-name limit.
constexpr size_t maximumNameBytes = 200;

bool isReservedDeviceName (const juce::String& name)
{
    // Windows opens a device instead of a file for these, whatever follows
    // the first dot.
    const auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;
    return stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT"))
           && juce::String ("123456789").containsChar (stem.getLastCharacter());
}

// A name that cannot leave the preset folder: no separator, no parent or
// current folder, no control characters.
bool staysInsideFolder (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == "..")
        return false;

    for (auto character : name)
        if (character < 0x20 || character == 0x7f || character == '/' || character == '\\')
            return false;

    return true;
}
} // namespace

juce::File PresetManager::getDefaultPresetsDirectory()
{
    // Windows has a shared documents folder every user can write to, so both
    // deliverables and all users see the same presets. Elsewhere the
    // framework's "common documents" folder is a system folder (/opt on
    // Linux) that users cannot write, so user presets go to the user's own
    // documents folder instead.
#if JUCE_WINDOWS
    const auto documents = juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory);
#else
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
#endif
    if (documents == juce::File())
        return {};
    return documents.getChildFile ("Quillon Audio").getChildFile ("Vantor");
}

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state, DataProvider& provider,
                              const juce::File& presetsFolder, FolderPolicy policy)
    : valueTreeState (state), dataProvider (provider), folderPolicy (policy)
{
    setPresetsDirectory (presetsFolder);
    valueTreeState.state.addListener (this);
    bindCurrentPreset();
}

PresetManager::~PresetManager()
{
    valueTreeState.state.removeListener (this);
}

void PresetManager::setPresetsDirectory (const juce::File& folder)
{
    presetsDirectory = folder;
    if (folderPolicy == FolderPolicy::createIfMissing && presetsDirectory != juce::File() && ! presetsDirectory.exists())
        presetsDirectory.createDirectory(); // a failure shows as an empty user list
}

void PresetManager::bindCurrentPreset()
{
    currentPreset.referTo (valueTreeState.state.getPropertyAsValue (Vantor::State::presetNameProperty, nullptr));
}

void PresetManager::valueTreeRedirected (juce::ValueTree&)
{
    bindCurrentPreset();
}

juce::StringArray PresetManager::getFactoryPresets()
{
    return BuiltInPresets::getFactoryNames();
}

juce::StringArray PresetManager::getArtistFolderPresets (int folder)
{
    return BuiltInPresets::getArtistFolderNames (folder);
}

juce::StringArray PresetManager::getArtistPresets()
{
    juce::StringArray names;
    for (int folder = 0; folder < BuiltInPresets::numArtistFolders; ++folder)
        names.addArray (getArtistFolderPresets (folder));
    return names;
}

juce::StringArray PresetManager::getUserPresets() const
{
    juce::StringArray names;
    if (presetsDirectory == juce::File() || ! presetsDirectory.isDirectory())
        return names;

    const auto pattern = juce::String ("*.") + presetFileExtension;
    for (const auto& entry : juce::RangedDirectoryIterator (presetsDirectory, false, pattern, juce::File::findFiles))
    {
        // A FIFO, a device or a link to one cannot be a preset (reading it
        // would block or never end), so the menu does not offer it.
        if (! Vantor::Files::isRegularFile (entry.getFile()))
            continue;

        // "My.Tone.preset" is "My.Tone"; ".preset" alone keeps its whole name.
        const auto fileName = entry.getFile().getFileName();
        const auto lastDot = fileName.lastIndexOfChar ('.');
        names.add (lastDot > 0 ? fileName.substring (0, lastDot) : fileName);
    }
    // The directory yields files in no useful order.
    names.sortNatural();
    return names;
}

juce::StringArray PresetManager::getAllPresets() const
{
    auto names = getFactoryPresets();
    names.addArray (getArtistPresets());
    names.addArray (getUserPresets());
    return names;
}

std::unique_ptr<juce::XmlElement> PresetManager::getFactoryPresetXml (const juce::String& name)
{
    const auto text = BuiltInPresets::getDocumentText (name);
    if (text.isNotEmpty())
        if (auto document = juce::parseXML (text))
            return document;

    return std::make_unique<juce::XmlElement> (placeholderTag);
}

bool PresetManager::isUsableUserPresetName (const juce::String& name)
{
    if (! staysInsideFolder (name) || name.getNumBytesAsUTF8() > maximumNameBytes)
        return false;

    // Characters that at least one supported file system rejects, so a preset
    // saved on one platform can be copied to another.
    if (name.containsAnyOf ("<>:\"|?*"))
        return false;

    return ! isReservedDeviceName (name);
}

juce::File PresetManager::getUserPresetFile (const juce::String& name) const
{
    if (presetsDirectory == juce::File() || ! staysInsideFolder (name))
        return {};

    // Built from the text rather than with getChildFile, which would treat a
    // name starting with "~" as a home folder.
    const juce::File file (presetsDirectory.getFullPathName() + juce::File::getSeparatorString()
                           + name + "." + presetFileExtension);
    return file.getParentDirectory() == presetsDirectory ? file : juce::File();
}

std::unique_ptr<juce::XmlElement> PresetManager::readPresetFile (const juce::File& file)
{
    // A damaged file must not be applied in part: nothing is returned. Only a
    // regular file of at most the cap is read at all.
    const auto content = Vantor::Files::readRegularFile (file, maximumPresetFileBytes);
    if (! content.has_value())
        return nullptr;
    return Vantor::State::parseDocument (juce::String::createStringFromData (content->getData(), (int) content->getSize()));
}

void PresetManager::apply (juce::XmlElement& document)
{
    dataProvider.wholeStateChangeBegins();
    dataProvider.restoreAmpModel (document);
    readCustomIRs (document);
    Vantor::State::replaceParameterState (document, valueTreeState);
    dataProvider.wholeStateChangeEnds();
}

bool PresetManager::loadPreset (const juce::String& name)
{
    owningThread.check();
    if (name.isEmpty())
        return false;

    std::unique_ptr<juce::XmlElement> document;
    bool found = false;

    const auto userFile = getUserPresetFile (name);
    if (userFile != juce::File() && userFile.existsAsFile())
    {
        document = readPresetFile (userFile);
        if (document == nullptr)
            return false;
        found = true;
    }
    else
    {
        found = BuiltInPresets::getResourceName (name).isNotEmpty();
        document = getFactoryPresetXml (name);
    }

    reference = makeReference (name, *document);
    apply (*document);
    currentPreset = name;
    return found;
}

bool PresetManager::loadPresetFile (const juce::File& file)
{
    owningThread.check();
    auto document = readPresetFile (file);
    if (document == nullptr)
        return false;

    reference = makeReference (file.getFileNameWithoutExtension(), *document);
    apply (*document);
    currentPreset = file.getFileNameWithoutExtension();
    return true;
}

bool PresetManager::savePreset (const juce::String& name)
{
    owningThread.check();
    if (name.isEmpty() || getFactoryPresets().contains (name) || getArtistPresets().contains (name))
        return false;

    if (! isUsableUserPresetName (name))
        return false;

    const auto file = getUserPresetFile (name);
    if (file == juce::File())
        return false;

    // The document carries the name it is saved under; a preset that could
    // not be written does not become the current one.
    const auto previousName = currentPreset.toString();
    currentPreset = name;

    auto document = valueTreeState.copyState().createXml();
    if (document != nullptr)
    {
        writeCustomIRs (*document);
        dataProvider.storeAmpModel (*document);
        presetsDirectory.createDirectory();
        if (document->writeTo (file))
        {
            reference = makeReference (name, *document);
            if (onPresetListChanged)
                onPresetListChanged();
            return true;
        }
    }

    currentPreset = previousName;
    return false;
}

void PresetManager::deletePreset (const juce::String& name)
{
    owningThread.check();
    if (name.isEmpty() || ! getUserPresets().contains (name))
        return;

    const auto file = getUserPresetFile (name);
    if (file != juce::File() && file.existsAsFile() && file.deleteFile())
    {
        currentPreset = juce::String();
        reference = {};
        if (onPresetListChanged)
            onPresetListChanged();
    }
}

std::unique_ptr<juce::XmlElement> PresetManager::findDocument (const juce::String& name) const
{
    const auto userFile = getUserPresetFile (name);
    if (userFile != juce::File() && userFile.existsAsFile())
        return readPresetFile (userFile);
    if (BuiltInPresets::getResourceName (name).isNotEmpty())
        return getFactoryPresetXml (name);
    return nullptr;
}

PresetManager::Reference PresetManager::makeReference (const juce::String& name, const juce::XmlElement& document) const
{
    // The values loading the document gives, by the load rules: a PARAM
    // with a number sets its parameter (limited to its range), one without
    // a value resets it, one whose value is not a number leaves it alone.
    Reference result;
    result.presetName = name;
    result.valid = true;
    result.ampModel = findAmpModel (document);

    for (auto* child = document.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (child->getTagName() == customIRsTag)
        {
            for (const auto* key : { leftIRKey, rightIRKey })
                if (child->getStringAttribute (key).isNotEmpty())
                    result.externalFiles[key] = child->getStringAttribute (key);
            continue;
        }
        if (child->getTagName() != Vantor::State::parameterTag)
            continue;

        auto* parameter = valueTreeState.getParameter (child->getStringAttribute ("id"));
        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        if (! child->hasAttribute ("value"))
        {
            result.values.emplace_back (parameter, parameter->convertFrom0to1 (parameter->getDefaultValue()));
            continue;
        }

        const auto text = child->getStringAttribute ("value").trim();
        const auto number = text.getFloatValue();
        if (text.isEmpty() || ! text.containsOnly ("0123456789.-+eE") || ! std::isfinite (number))
            continue;
        result.values.emplace_back (parameter, juce::jlimit (range.start, range.end, number));
    }
    return result;
}

PresetManager::AmpModelChoice PresetManager::findAmpModel (const juce::XmlElement& root)
{
    const auto* model = root.getChildByName (ampModelTag);
    if (model == nullptr)
        return {};
    return { model->getStringAttribute (ampModelPathAttribute), model->getStringAttribute (ampModelHashAttribute) };
}

std::vector<PresetManager::PreparedPreset> PresetManager::preparePresets (const juce::StringArray& names) const
{
    std::vector<PreparedPreset> prepared;
    prepared.reserve ((size_t) names.size());
    for (const auto& name : names)
    {
        PreparedPreset preset;
        preset.name = name;
        if (name != comingSoonEntry)
        {
            if (const auto document = findDocument (name))
            {
                const auto found = makeReference (name, *document);
                preset.valid = found.valid;
                preset.externalFiles = found.externalFiles;
                preset.ampModel = found.ampModel;
                for (const auto& [parameter, value] : found.values)
                    preset.values.push_back ({ parameter->getParameterIndex(), value, parameter->convertTo0to1 (value) });
            }
        }
        prepared.push_back (std::move (preset));
    }
    return prepared;
}

bool PresetManager::isCurrentPresetModified()
{
    owningThread.check();
    const auto name = currentPreset.toString();
    if (name.isEmpty())
        return false;

    // A host's session or an undo may have made another preset current.
    if (reference.presetName != name)
    {
        const auto document = findDocument (name);
        reference = document != nullptr ? makeReference (name, *document) : Reference { name, false, {}, {}, {} };
    }
    if (! reference.valid)
        return false;

    for (const auto& [parameter, value] : reference.values)
    {
        // Within half a step of a stepped parameter, or a hair of a
        // continuous one: what the parameter itself rounds away is no edit.
        const auto& range = parameter->getNormalisableRange();
        const auto tolerance = juce::jmax (range.interval * 0.5f, (range.end - range.start) * 1.0e-5f);
        if (std::abs (parameter->convertFrom0to1 (parameter->getValue()) - value) > tolerance)
            return true;
    }

    // Only an absolute path names a file; anything else played the built-in model.
    const auto& named = reference.ampModel.path;
    if ((juce::File::isAbsolutePath (named) ? named : juce::String()) != dataProvider.getRequestedAmpModel())
        return true;

    if (! reference.externalFiles.empty())
    {
        FileMap inUse;
        dataProvider.collectExternalIRFiles (inUse);
        // A file that has gone could not be loaded either; it is no edit.
        for (const auto& [key, path] : reference.externalFiles)
            if (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile()
                && inUse[key] != juce::File (path).getFullPathName())
                return true;
    }
    return false;
}

int PresetManager::loadNextPreset (juce::StringArray* unreadable)
{
    return step (1, unreadable);
}

int PresetManager::loadPreviousPreset (juce::StringArray* unreadable)
{
    return step (-1, unreadable);
}

int PresetManager::step (int direction, juce::StringArray* unreadable)
{
    owningThread.check();
    const auto list = getAllPresets();
    const auto count = list.size();
    if (count == 0)
        return -1;

    // Without a current preset, "next" starts at the first and "previous" at the last.
    auto index = list.indexOf (currentPreset.toString());
    if (index < 0 && direction < 0)
        index = 0;

    // A preset that cannot be read is stepped over: one damaged file must not
    // stop the player from reaching the presets behind it.
    for (int tries = 0; tries < count; ++tries)
    {
        index = (index + direction + count) % count;
        if (list[index] == comingSoonEntry)
            continue;
        if (loadPreset (list[index]))
            return index;
        if (unreadable != nullptr)
            unreadable->add (list[index]);
    }
    return -1;
}

void PresetManager::writeCustomIRs (juce::XmlElement& root) const
{
    FileMap files;
    dataProvider.collectExternalIRFiles (files);

    auto* customIRs = root.createNewChildElement (customIRsTag);
    for (const auto& [key, path] : files)
        customIRs->setAttribute (key, path);

    dataProvider.adjustStoredState (root);
}

void PresetManager::readCustomIRs (juce::XmlElement& root) const
{
    auto* customIRs = Vantor::State::findChild (root, customIRsTag);
    if (customIRs == nullptr)
        return;

    FileMap files;
    for (const auto* key : { leftIRKey, rightIRKey })
    {
        const auto path = customIRs->getStringAttribute (key);
        if (path.isNotEmpty())
            files[key] = path;
    }

    if (! files.empty())
        dataProvider.restoreExternalIRFiles (files);

    root.removeChildElement (customIRs, true);
}
} // namespace Service
