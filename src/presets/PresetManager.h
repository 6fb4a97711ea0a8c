#pragma once

#include <functional>
#include <map>
#include <vector>
#include <juce_audio_processors/juce_audio_processors.h>

#include "core/ThreadChecks.h"

namespace Service
{
// Named presets for the preset panel: the built-in factory and artist presets,
// user presets stored as files, loading, saving, deleting and stepping, and the
// current preset's name, which lives in the parameter state itself.
//
// One thread drives the preset operations: the message thread in a plug-in,
// the worker that owns the processor in the renderer (debug builds check it).
// The exceptions say so: writeCustomIRs and readCustomIRs run on whichever
// thread stores or restores state, and the redirect callback may come from a
// host thread that restores state.
class PresetManager : private juce::ValueTree::Listener
{
public:
    // External impulse-response files by side: "LeftIR" and "RightIR" to
    // absolute paths. Ordered, so "LeftIR" is always visited first.
    using FileMap = std::map<juce::String, juce::String>;

    static constexpr const char* leftIRKey = "LeftIR";
    static constexpr const char* rightIRKey = "RightIR";
    static constexpr const char* customIRsTag = "CustomIRs";
    // The user amp model a preset or a session plays: the file's absolute
    // path and content hash. A document without the element plays the
    // built-in model; older builds keep the element and ignore it.
    static constexpr const char* ampModelTag = "AmpModel";
    static constexpr const char* ampModelPathAttribute = "path";
    static constexpr const char* ampModelHashAttribute = "hash";
    static constexpr const char* presetFileExtension = "preset";
    // Marks a reserved slot in a preset list; stepping skips it.
    static constexpr const char* comingSoonEntry = "Coming soon";

    // The amp model a document names; an empty path is the built-in model.
    struct AmpModelChoice
    {
        juce::String path, hash;
    };
    static AmpModelChoice findAmpModel (const juce::XmlElement& root);

    // The processor's face towards the preset manager for external IR files.
    // Called on whichever thread saves or restores state, the host's included.
    class DataProvider
    {
    public:
        virtual void collectExternalIRFiles (FileMap& files) = 0;
        virtual void adjustStoredState (juce::XmlElement& root) = 0;
        virtual void restoreExternalIRFiles (const FileMap& files) = 0;
        // Saving a preset: appends the "AmpModel" element when a user model
        // plays. Loading one: plays the model the document names (the
        // built-in one without the element) and removes the element.
        virtual void storeAmpModel (juce::XmlElement&) {}
        virtual void restoreAmpModel (juce::XmlElement&) {}
        // The amp model file last asked for (empty: the built-in model); a
        // preset's file that could not be loaded stays asked for.
        virtual juce::String getRequestedAmpModel() { return {}; }
        // Around a load that replaces the whole state (its files and every
        // parameter), on the loading thread.
        virtual void wholeStateChangeBegins() {}
        virtual void wholeStateChangeEnds() {}

    protected:
        ~DataProvider() = default;
    };

    // "Quillon Audio/Vantor" inside the platform's documents folder for
    // presets (see the .cpp for which one); empty when there is none.
    static juce::File getDefaultPresetsDirectory();

    // The plug-in creates its preset folder when missing, so the user finds
    // where presets go; a reader such as the renderer leaves the disk as it is
    // (saving a preset still creates the folder).
    enum class FolderPolicy
    {
        createIfMissing,
        leaveAsIs
    };

    PresetManager (juce::AudioProcessorValueTreeState& state, DataProvider& dataProvider,
                   const juce::File& presetsFolder = getDefaultPresetsDirectory(),
                   FolderPolicy folderPolicy = FolderPolicy::createIfMissing);
    ~PresetManager() override;

    // Where user presets are read and written; created if missing, as the
    // folder policy says.
    void setPresetsDirectory (const juce::File& folder);
    const juce::File& getPresetsDirectory() const noexcept { return presetsDirectory; }

    static juce::StringArray getFactoryPresets();
    static juce::StringArray getArtistFolderPresets (int folder);
    static juce::StringArray getArtistPresets();
    // Sorted as a person reads them ("Lead 2" before "Lead 10", case aside).
    juce::StringArray getUserPresets() const;
    // Factory, artist, then user names; a user preset named like a built-in
    // one appears twice.
    juce::StringArray getAllPresets() const;

    // A user file of that name wins over a built-in preset. An unknown name
    // applies an empty document (nothing changes but the tag and the current
    // name). Returns whether a preset of that name was found and applied; a
    // user file that cannot be read changes nothing at all.
    bool loadPreset (const juce::String& name);

    // Applies a preset file from anywhere; its name becomes the current
    // preset. A file that cannot be read changes nothing and returns false.
    bool loadPresetFile (const juce::File& file);

    // Writes the current state as a user preset. Empty names, built-in names
    // and names that cannot be a file inside the preset folder change nothing.
    // Returns whether the file was written; when it was not, the current
    // preset stays what it was.
    bool savePreset (const juce::String& name);

    // Deletes a user preset file; built-in presets are never deleted.
    void deletePreset (const juce::String& name);

    // Step through getAllPresets with wrap-around, over reserved slots and
    // over presets that cannot be read (named in unreadable, when given);
    // return the loaded index, or -1 when nothing could be loaded.
    int loadNextPreset (juce::StringArray* unreadable = nullptr);
    int loadPreviousPreset (juce::StringArray* unreadable = nullptr);

    // A copy of the embedded document's root, or an empty "placeholder"
    // element for a name that is not built in.
    static std::unique_ptr<juce::XmlElement> getFactoryPresetXml (const juce::String& name);

    // Appends "CustomIRs" with the external files in use, then lets the
    // provider adjust the document about to be stored.
    // Any thread: hosts call it from getStateInformation on their own
    // threads. It touches only the document and the data provider (whose
    // file paths are locked and whose announcements reach the message thread
    // by themselves), never the preset list or the parameter state.
    void writeCustomIRs (juce::XmlElement& root) const;
    // Restores the files named by the first "CustomIRs" child and removes it.
    // Any thread, as writeCustomIRs (hosts call it from setStateInformation).
    void readCustomIRs (juce::XmlElement& root) const;

    // Whether the state differs from what the current preset sets: a
    // parameter its document names holds another value, or an external
    // impulse response it names is no longer the one in use. Parameters the
    // document leaves out are not the preset's, so they never count; another
    // amp model than the one it names (or the built-in one) does. False
    // when no preset is current or its document cannot be read.
    bool isCurrentPresetModified();

    // A preset as the audio thread applies it: the normalised value loading
    // the preset gives each parameter it names (by the processor's parameter
    // index), and the external files it names. Loading the preset and
    // applying these values leave every parameter with the same value.
    struct PreparedPreset
    {
        juce::String name;
        bool valid = false;
        struct Value
        {
            int parameterIndex;
            float value;      // in the parameter's own range
            float normalised; // what setValue takes
        };
        std::vector<Value> values;
        FileMap externalFiles;
        AmpModelChoice ampModel;
    };

    // Every preset of the list, in its order, read and parsed; a name that
    // cannot be read comes back invalid. Reads files: never the audio thread.
    std::vector<PreparedPreset> preparePresets (const juce::StringArray& names) const;

    // Called after a save or a delete changed the user presets, on the thread
    // that made the change.
    std::function<void()> onPresetListChanged;

    // True for a name that can be stored as a file directly inside the preset
    // folder on every platform.
    static bool isUsableUserPresetName (const juce::String& name);

    // The "presetName" property of the parameter state's root; empty when no
    // preset is current.
    juce::Value currentPreset;

private:
    void valueTreeRedirected (juce::ValueTree& tree) override;
    void bindCurrentPreset();

    // The file a user preset of that name lives in, or a default File when the
    // name cannot refer to a file inside the preset folder.
    juce::File getUserPresetFile (const juce::String& name) const;
    int step (int direction, juce::StringArray* unreadable);
    // The parsed document of a preset file, or nullptr when it is missing,
    // too large or not a state document.
    static std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file);
    void apply (juce::XmlElement& document);

    // What a preset's document sets: the parameters it names with the values
    // they take from it, and the external files it names.
    struct Reference
    {
        juce::String presetName;
        bool valid = false;
        std::vector<std::pair<juce::RangedAudioParameter*, float>> values;
        FileMap externalFiles;
        AmpModelChoice ampModel;
    };
    Reference makeReference (const juce::String& name, const juce::XmlElement& document) const;
    std::unique_ptr<juce::XmlElement> findDocument (const juce::String& name) const;

    // Loading, saving, deleting and stepping run on one thread: the message
    // thread in a plug-in, the worker that owns the processor in the renderer.
    Vantor::OwningThreadCheck owningThread;

    juce::AudioProcessorValueTreeState& valueTreeState;
    DataProvider& dataProvider;
    juce::File presetsDirectory;
    FolderPolicy folderPolicy;
    // The current preset's reference, read once per preset rather than on
    // every question (a user preset would be read from disk each time).
    Reference reference;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
} // namespace Service
