# SPDX-License-Identifier: GPL-3.0-or-later
#
# What the wrapper patches (PatchVST3Wrapper.cmake, PatchLV2Wrapper.cmake)
# share: finding the framework's client unit of a format, replacing a passage
# that must be there exactly, and building the format from the patched unit.

# The framework's client unit of a format (juce_audio_plugin_client_<format>.cpp)
# among its client target's sources, and the folder it lives in.
function(vantor_find_client_unit format out_unit out_dir)
    get_target_property(sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
    set(unit "")
    foreach(source IN LISTS sources)
        if(source MATCHES "/juce_audio_plugin_client_${format}\\.cpp$")
            set(unit "${source}")
        endif()
    endforeach()
    if(unit STREQUAL "")
        message(FATAL_ERROR "${format} wrapper patch: the framework's ${format} client source was not found")
    endif()
    get_filename_component(dir "${unit}" DIRECTORY)
    set(${out_unit} "${unit}" PARENT_SCOPE)
    set(${out_dir} "${dir}" PARENT_SCOPE)
endfunction()

# Replaces before by after in the text held by text_var. Configuring fails
# with failure when before is not there, so a newer framework cannot
# silently drop a patch.
function(vantor_replace_exactly text_var before after failure)
    string(FIND "${${text_var}}" "${before}" position)
    if(position EQUAL -1)
        message(FATAL_ERROR "${failure}")
    endif()
    string(REPLACE "${before}" "${after}" replaced "${${text_var}}")
    set(${text_var} "${replaced}" PARENT_SCOPE)
endfunction()

# The format's client target compiles generated_unit in place of the
# framework's unit; the files after it are read at configure time, so a
# change to any of them configures again.
function(vantor_use_patched_client_unit format original_unit generated_unit)
    get_target_property(sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
    list(REMOVE_ITEM sources "${original_unit}")
    list(APPEND sources "${generated_unit}")
    set_target_properties(juce_audio_plugin_client_${format} PROPERTIES INTERFACE_SOURCES "${sources}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARGN} "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
endfunction()
