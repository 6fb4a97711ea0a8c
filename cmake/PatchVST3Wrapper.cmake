# SPDX-License-Identifier: GPL-3.0-or-later
#
# The framework's VST3 wrapper appends a private trailer (a size field, a
# serialised value tree and a magic string) to the plug-in's state, and on
# restore trusts both the size field and the tree's own counts: a damaged
# session made it read far outside the block or ask for gigabytes, and crash
# the host. The wrapper is compiled into our plug-in from the framework's
# sources, so the VST3 target builds a patched copy of that one file instead:
#  1. a trailer whose size field does not fit inside the block is ignored,
#     and the whole block goes to the plug-in's own validating parser;
#  2. the trailer's tree is only read when it has exactly the shape the
#     wrapper writes (its identifier, a few short properties, no children);
#  3. the channel mapping of each input bus is read by reference: the
#     wrapper's buffer mapper (in juce_VST3Common.h) copied it, and with it a
#     vector, on every processed block, so the audio thread allocated once a
#     block (the framework takes a reference from 7.0.6 on). The wrapper
#     includes a patched copy of that header instead;
#  4. a switch or a choice set by the host to a value between two steps
#     keeps the step the plug-in's parameter takes (0 or 1 for a switch) in
#     the wrapper's controller as well: the controller kept the host's 0.54,
#     so the host read 0.54 before saving and 1 after restoring.
# Configuring fails if the framework's file no longer matches, so a newer
# framework cannot silently drop the patch.
#
# MIDI controllers keep the framework's handling: a VST3 host sends them not
# as events but through the plug-in's MIDI mapping, to one non-automatable
# parameter per channel and controller, which the wrapper turns back into
# controller events at their sample. MIDI learn listens to those events.

include(${CMAKE_CURRENT_LIST_DIR}/WrapperPatch.cmake)

function(vantor_patch_vst3_wrapper)
    if(NOT TARGET juce_audio_plugin_client_VST3)
        return()
    endif()

    vantor_find_client_unit(VST3 original_unit client_dir)
    set(wrapper "${client_dir}/VST3/juce_VST3_Wrapper.cpp")
    file(READ "${wrapper}" text)
    set(patched "${text}")

    # The copy lives elsewhere, so its relative includes become absolute.
    string(REPLACE "#include \"../utility/" "#include \"${client_dir}/utility/" patched "${patched}")

    set(out_dir "${CMAKE_BINARY_DIR}/patched_vst3_wrapper")

    get_filename_component(modules_dir "${client_dir}" DIRECTORY)
    set(common "${modules_dir}/juce_audio_processors/format_types/juce_VST3Common.h")
    file(READ "${common}" common_text)
    set(mapping_before [=[
            const auto mapping = map[busIndex];
]=])
    set(mapping_after [=[
            // Vantor patch: a copy allocated on the audio thread every block.
            const auto& mapping = map[busIndex];
]=])
    vantor_replace_exactly(common_text "${mapping_before}" "${mapping_after}" "VST3 wrapper patch: 'mapping' no longer matches ${common}")
    file(WRITE "${out_dir}/juce_VST3Common_patched.h" "${common_text}")

    set(include_before "#include <juce_audio_processors/format_types/juce_VST3Common.h>\n")
    set(include_after "#include \"${out_dir}/juce_VST3Common_patched.h\"\n")
    vantor_replace_exactly(patched "${include_before}" "${include_after}"
                           "VST3 wrapper patch: the include of juce_VST3Common.h no longer matches ${wrapper}")

    set(trailer_before [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                if (privateDataSize > 0)
                    setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                size -= sizeof (uint64);
]=])
    set(trailer_after [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // Vantor patch: a trailer that does not fit inside the block is
                // not one the wrapper wrote; the whole block is the plug-in's.
                const auto trailerBytes = (uint64) jucePrivDataIdentifierSize + 2 * sizeof (uint64);

                if (size >= trailerBytes && privateDataSize <= size - trailerBytes)
                {
                    size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                    if (privateDataSize > 0)
                        setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                    size -= sizeof (uint64);
                }
]=])

    set(tree_before [=[
                auto privateData = ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
]=])
    set(tree_after [=[
                // Vantor patch: the tree's own counts are trusted by its reader.
                if (! isPrivateStateShapedAsWritten (data, sizeInBytes))
                    return;

                auto privateData = ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
]=])

    set(checker_before [=[
    void setJucePrivateStateInformation (const void* data, int sizeInBytes)
]=])
    set(checker_after [=[
    // Vantor patch: reads a count written by writeCompressedInt, refusing the
    // lengths that reader would assert on.
    static bool readPrivateStateCount (MemoryInputStream& in, int& count)
    {
        if (in.isExhausted())
            return false;

        const auto lengthByte = (uint8) in.readByte();

        if ((lengthByte & 0x7f) > 4)
            return false;

        in.setPosition (in.getPosition() - 1);
        count = in.readCompressedInt();
        return true;
    }

    // Vantor patch: true only for the shape writeJucePrivateStateInformation
    // writes: the identifier, at most a few properties whose values fit in
    // the data, and no children.
    static bool isPrivateStateShapedAsWritten (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 0)
            return false;

        MemoryInputStream in (data, static_cast<size_t> (sizeInBytes), false);

        if (in.readString() != kJucePrivateDataIdentifier)
            return false;

        int numProperties = 0;

        if (! readPrivateStateCount (in, numProperties) || numProperties < 0 || numProperties > 8)
            return false;

        for (int i = 0; i < numProperties; ++i)
        {
            int valueBytes = 0;

            if (in.readString().isEmpty() || ! readPrivateStateCount (in, valueBytes)
                || valueBytes < 0 || valueBytes > in.getNumBytesRemaining())
                return false;

            in.skipNextBytes (valueBytes);
        }

        int numChildren = -1;
        return readPrivateStateCount (in, numChildren) && numChildren == 0 && in.isExhausted();
    }

    void setJucePrivateStateInformation (const void* data, int sizeInBytes)
]=])

    set(switch_before [=[
        bool setNormalized (Vst::ParamValue v) override
        {
            v = jlimit (0.0, 1.0, v);
]=])
    set(switch_after [=[
        bool setNormalized (Vst::ParamValue v) override
        {
            v = jlimit (0.0, 1.0, v);

            // Vantor patch: a switch or a choice is at one of its steps, here
            // as in the plug-in, and the step is the one the parameter takes.
            if (auto* ranged = dynamic_cast<RangedAudioParameter*> (&param); ranged != nullptr && param.isDiscrete())
                v = (double) ranged->convertTo0to1 (ranged->convertFrom0to1 ((float) v));
            else if (param.isBoolean())
                v = v >= 0.5 ? 1.0 : 0.0;
]=])

    foreach(part trailer tree checker switch)
        vantor_replace_exactly(patched "${${part}_before}" "${${part}_after}" "VST3 wrapper patch: '${part}' no longer matches ${wrapper}")
    endforeach()

    file(WRITE "${out_dir}/juce_VST3_Wrapper_patched.cpp" "${patched}")
    file(WRITE "${out_dir}/juce_audio_plugin_client_VST3.cpp"
         "// Generated by cmake/PatchVST3Wrapper.cmake: the framework's VST3 client unit with the patched wrapper.\n"
         "#include \"juce_VST3_Wrapper_patched.cpp\"\n")

    vantor_use_patched_client_unit(VST3 "${original_unit}" "${out_dir}/juce_audio_plugin_client_VST3.cpp"
                                   "${wrapper}" "${common}" "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
endfunction()
