#include "PresetManager.h"
#include "BuiltInPresets.h"

#include <set>

namespace Service
{
namespace
{
const juce::Identifier presetNameProperty { "presetName" };
constexpr const char* parameterTag = "PARAM";
constexpr const char* placeholderTag = "placeholder";

// Presets are a few kilobytes; anything far larger is not one of ours and is
// not worth reading into memory.
constexpr juce::int64 maximumPresetFileBytes = 4 * 1024 * 1024;

// Leaves room for the extension within the usual 255-byte file-name limit.
constexpr size_t maximumNameBytes = 200;

// The framework's tag lookups ignore case (and assert on a mismatch); stored
// documents are matched exactly.
bool hasExactTag (const juce::XmlElement& element, const char* tag)
{
    return element.getTagName() == tag;
}

juce::XmlElement* findFirstChild (juce::XmlElement& root, const char* tag)
{
    for (auto* child = root.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (hasExactTag (*child, tag))
            return child;
    return nullptr;
}

// A value tree has nothing to hold text content, so text between elements is
// discarded before the conversion.
void removeTextElements (juce::XmlElement& element)
{
    for (auto* child = element.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->isTextElement())
            element.removeChildElement (child, true);
        else
            removeTextElements (*child);
        child = next;
    }
}

// A stored document comes from outside: a PARAM whose value is not a finite
// number is dropped, so that parameter keeps its current value instead of
// becoming NaN on the audio thread.
void dropUnreadableParameterValues (juce::XmlElement& root)
{
    for (auto* child = root.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (hasExactTag (*child, parameterTag))
        {
            // Would turn into binary data rather than a number.
            child->removeAttribute ("base64:value");

            if (child->hasAttribute ("value"))
            {
                const auto text = child->getStringAttribute ("value").trim();
                const auto looksNumeric = text.isNotEmpty() && text.containsOnly ("0123456789.-+eE");
                if (! looksNumeric || ! std::isfinite (text.getFloatValue()))
                    root.removeChildElement (child, true);
            }
        }
        child = next;
    }
}

// The framework's parser takes any run of letters, digits, '_', '-', ':' and
// '.' as an element or attribute name, and asserts when the name turns out
// not to be an XML name (one starting with a digit, '-' or '.'). It also
// recurses once per level of nesting, and so does the element tree it builds
// when it is destroyed: a crafted file nested a hundred thousand levels deep
// would exhaust the stack. Stored documents are three levels deep.
constexpr int maximumNestingDepth = 64;

bool isNameCharacter (juce::juce_wchar character)
{
    return juce::CharacterFunctions::isLetterOrDigit (character) || character == '_' || character == '-'
           || character == ':' || character == '.';
}

bool startsInvalidName (juce::juce_wchar character, juce::juce_wchar previous)
{
    return isNameCharacter (character) && ! isNameCharacter (previous)
           && ! juce::XmlElement::isValidXmlName (juce::String::charToString (character));
}

// One linear pass over the markup, so that neither of the faults above can
// reach the parser. Comments, CDATA sections and processing instructions are
// skipped; quoted attribute values may contain anything.
bool isSafeForParser (const juce::String& text)
{
    enum class Where { content, tagStart, openingTag, closingTag, declaration, comment, cdata, instruction };
    auto where = Where::content;
    int depth = 0;
    juce::juce_wchar quote = 0, previous = 0, beforePrevious = 0;
    juce::String declarationStart;

    for (auto character : text)
    {
        switch (where)
        {
            case Where::content:
                if (character == '<')
                    where = Where::tagStart;
                break;

            case Where::tagStart:
                if (character == '/')
                    where = Where::closingTag;
                else if (character == '?')
                    where = Where::instruction;
                else if (character == '!')
                {
                    where = Where::declaration;
                    declarationStart.clear();
                }
                else
                {
                    if (startsInvalidName (character, previous))
                        return false;
                    where = Where::openingTag;
                }
                break;

            case Where::openingTag:
            case Where::closingTag:
                if (quote != 0)
                {
                    if (character == quote)
                        quote = 0;
                }
                else if (character == '"' || character == '\'')
                {
                    quote = character;
                }
                else if (character == '>')
                {
                    if (where == Where::closingTag)
                        depth = juce::jmax (0, depth - 1);
                    else if (previous != '/' && ++depth > maximumNestingDepth)
                        return false;
                    where = Where::content;
                }
                else if (startsInvalidName (character, previous))
                {
                    return false;
                }
                break;

            case Where::declaration:
                if (declarationStart.length() < 7) // long enough for "[CDATA["
                    declarationStart += juce::String::charToString (character);
                if (declarationStart == "--")
                    where = Where::comment;
                else if (declarationStart == "[CDATA[")
                    where = Where::cdata;
                else if (character == '>')
                    where = Where::content;
                // The opener's own characters must not close what they open.
                if (where != Where::declaration)
                    character = 0;
                break;

            case Where::comment:
                if (character == '>' && previous == '-' && beforePrevious == '-')
                    where = Where::content;
                break;

            case Where::cdata:
                if (character == '>' && previous == ']' && beforePrevious == ']')
                    where = Where::content;
                break;

            case Where::instruction:
                if (character == '>' && previous == '?')
                    where = Where::content;
                break;
        }

        beforePrevious = previous;
        previous = character;
    }
    return true;
}

bool hasValidNames (const juce::XmlElement& element)
{
    if (! juce::XmlElement::isValidXmlName (element.getTagName()))
        return false;

    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (! juce::XmlElement::isValidXmlName (element.getAttributeName (i)))
            return false;

    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (! child->isTextElement() && ! hasValidNames (*child))
            return false;

    return true;
}

// Parameters the document does not mention keep their values. The framework
// would give each of them a fresh PARAM child without a value and thereby
// reset it to its default, so the document gets a child with the current
// value instead.
void addParametersTheDocumentLeavesOut (juce::XmlElement& root, juce::AudioProcessorValueTreeState& state)
{
    std::set<juce::String> mentioned;
    for (auto* child = root.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (hasExactTag (*child, parameterTag))
            mentioned.insert (child->getStringAttribute ("id"));

    for (auto* parameter : state.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || mentioned.count (ranged->getParameterID()) != 0)
            continue;

        if (auto* value = state.getRawParameterValue (ranged->getParameterID()))
        {
            auto* child = root.createNewChildElement (parameterTag);
            child->setAttribute ("id", ranged->getParameterID());
            child->setAttribute ("value", (double) value->load());
        }
    }
}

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
                              const juce::File& presetsFolder)
    : valueTreeState (state), dataProvider (provider)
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
    if (presetsDirectory != juce::File() && ! presetsDirectory.exists())
        presetsDirectory.createDirectory(); // a failure shows as an empty user list
}

void PresetManager::bindCurrentPreset()
{
    currentPreset.referTo (valueTreeState.state.getPropertyAsValue (presetNameProperty, nullptr));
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
        // "My.Tone.preset" is "My.Tone"; ".preset" alone keeps its whole name.
        const auto fileName = entry.getFile().getFileName();
        const auto lastDot = fileName.lastIndexOfChar ('.');
        names.add (lastDot > 0 ? fileName.substring (0, lastDot) : fileName);
    }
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

bool PresetManager::loadPreset (const juce::String& name)
{
    if (name.isEmpty())
        return false;

    std::unique_ptr<juce::XmlElement> document;
    bool found = false;

    const auto userFile = getUserPresetFile (name);
    if (userFile != juce::File() && userFile.existsAsFile())
    {
        // A damaged file must not be applied in part: keep the current state.
        if (userFile.getSize() > maximumPresetFileBytes)
            return false;
        document = parseStateDocument (userFile.loadFileAsString());
        if (document == nullptr)
            return false;
        found = true;
    }
    else
    {
        found = BuiltInPresets::getResourceName (name).isNotEmpty();
        document = getFactoryPresetXml (name);
    }

    readCustomIRs (*document);
    replaceState (*document);
    currentPreset = name;
    return found;
}

bool PresetManager::savePreset (const juce::String& name)
{
    if (name.isEmpty() || getFactoryPresets().contains (name) || getArtistPresets().contains (name))
        return false;

    if (! isUsableUserPresetName (name))
        return false;

    const auto file = getUserPresetFile (name);
    if (file == juce::File())
        return false;

    currentPreset = name;

    auto document = valueTreeState.copyState().createXml();
    if (document == nullptr)
        return false;
    writeCustomIRs (*document);

    presetsDirectory.createDirectory();
    return document->writeTo (file);
}

void PresetManager::deletePreset (const juce::String& name)
{
    if (name.isEmpty() || ! getUserPresets().contains (name))
        return;

    const auto file = getUserPresetFile (name);
    if (file != juce::File() && file.existsAsFile() && file.deleteFile())
        currentPreset = juce::String();
}

int PresetManager::loadPresetAt (const juce::StringArray& list, int index)
{
    loadPreset (list[index]);
    return index;
}

int PresetManager::loadNextPreset()
{
    const auto list = getAllPresets();
    const auto count = list.size();
    if (count == 0)
        return -1;

    const auto current = list.indexOf (currentPreset.toString());
    auto next = current + 1 > count - 1 ? 0 : current + 1;
    if (list[next] == comingSoonEntry)
        ++next;
    if (next > count - 1)
        next = 0;

    return loadPresetAt (list, next);
}

int PresetManager::loadPreviousPreset()
{
    const auto list = getAllPresets();
    const auto count = list.size();
    if (count == 0)
        return -1;

    const auto current = list.indexOf (currentPreset.toString());
    auto previous = current - 1 < 0 ? count - 1 : current - 1;
    if (list[previous] == comingSoonEntry)
        --previous;
    if (previous < 0)
        previous = count - 1;

    return loadPresetAt (list, previous);
}

void PresetManager::writeCustomIRs (juce::XmlElement& root)
{
    FileMap files;
    dataProvider.collectExternalIRFiles (files);

    auto* customIRs = root.createNewChildElement (customIRsTag);
    for (const auto& [key, path] : files)
        customIRs->setAttribute (key, path);

    dataProvider.adjustStoredState (root);
}

void PresetManager::readCustomIRs (juce::XmlElement& root)
{
    auto* customIRs = findFirstChild (root, customIRsTag);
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

std::unique_ptr<juce::XmlElement> PresetManager::parseStateDocument (const juce::String& text)
{
    if (! isSafeForParser (text))
        return nullptr;

    juce::XmlDocument parser (text);
    auto root = parser.getDocumentElement();
    if (root == nullptr || parser.getLastParseError().isNotEmpty() || ! hasValidNames (*root))
        return nullptr;

    // The framework's parser accepts a document cut off inside its first tag
    // ("<state presetNa" reads as an empty <state>) and does not compare a
    // closing tag with its opening one. A stored document ends with its
    // root's own closing tag (or the root is empty).
    const auto ending = text.trimEnd();
    if (! ending.endsWith ("/>") && ! ending.endsWith ("</" + root->getTagName() + ">"))
        return nullptr;

    return root;
}

void PresetManager::replaceState (juce::XmlElement& root)
{
    removeTextElements (root);
    dropUnreadableParameterValues (root);
    addParametersTheDocumentLeavesOut (root, valueTreeState);
    valueTreeState.replaceState (juce::ValueTree::fromXml (root));

    // A PARAM without a value sets its parameter to the default, but the
    // framework writes that value into the tree only once it changes. A child
    // left without a value would be stored that way.
    auto state = valueTreeState.state;
    const juce::Identifier idProperty { "id" }, valueProperty { "value" };
    for (auto child : state)
    {
        if (! child.hasType (parameterTag) || child.hasProperty (valueProperty))
            continue;
        if (auto* value = valueTreeState.getRawParameterValue (child[idProperty].toString()))
            child.setProperty (valueProperty, value->load(), nullptr);
    }
}
} // namespace Service
