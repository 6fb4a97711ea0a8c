# SPDX-License-Identifier: GPL-3.0-or-later
#
# What `cmake --install` (and so `make install` and the Debian package) puts
# where. Plug-in folders are relative to the prefix unless given absolute:
# a per-user install points them at ~/.vst3 and ~/.lv2, where hosts look.

set(VANTOR_VST3_INSTALL_DIR "lib/vst3" CACHE STRING "Folder for the VST3 bundle (relative to the prefix, or absolute)")
set(VANTOR_LV2_INSTALL_DIR "lib/lv2" CACHE STRING "Folder for the LV2 bundle (relative to the prefix, or absolute)")

set(vantor_artefacts "${CMAKE_BINARY_DIR}/Vantor_artefacts/$<CONFIG>")

install(DIRECTORY "${vantor_artefacts}/VST3/Vantor.vst3" DESTINATION "${VANTOR_VST3_INSTALL_DIR}"
        USE_SOURCE_PERMISSIONS COMPONENT plugins)
if("LV2" IN_LIST VANTOR_FORMATS)
    install(DIRECTORY "${vantor_artefacts}/LV2/Vantor.lv2" DESTINATION "${VANTOR_LV2_INSTALL_DIR}"
            USE_SOURCE_PERMISSIONS COMPONENT plugins)
endif()

install(TARGETS vantor-render RUNTIME DESTINATION bin COMPONENT programs)
install(PROGRAMS "${vantor_artefacts}/Standalone/Vantor" DESTINATION bin RENAME vantor COMPONENT programs)
# vantor-capture and what it imports, in the shape of the source tree's
# tools/ folder under share/vantor (the script finds it from bin/).
install(PROGRAMS tools/capture/vantor-capture DESTINATION bin COMPONENT programs)
install(DIRECTORY tools/capture/vantor_capture DESTINATION share/vantor/tools/capture COMPONENT programs
        FILES_MATCHING PATTERN "*.py")
install(FILES tools/synth_di.py DESTINATION share/vantor/tools COMPONENT programs)
install(FILES tools/user_models/forward.py DESTINATION share/vantor/tools/user_models COMPONENT programs)
# `vantor-capture train`: the shared training loop, and the demo DI clip a
# trained model's loudness is measured on.
install(DIRECTORY tools/models/training DESTINATION share/vantor/tools/models COMPONENT programs
        FILES_MATCHING PATTERN "*.py")
install(FILES resources/demo/demo-di.wav DESTINATION share/vantor/demo COMPONENT programs)
install(FILES resources/linux/vantor.desktop DESTINATION share/applications COMPONENT programs)
install(FILES resources/icons/vantor-512.png DESTINATION share/icons/hicolor/512x512/apps RENAME vantor.png
        COMPONENT programs)
install(FILES resources/icons/vantor-64.png DESTINATION share/icons/hicolor/64x64/apps RENAME vantor.png
        COMPONENT programs)
install(FILES LICENSE DESTINATION share/doc/vantor COMPONENT programs)
install(FILES packaging/copyright DESTINATION share/doc/vantor COMPONENT programs)

# The Debian package: `make package`. Its runtime libraries are found by
# dpkg-shlibdeps; the window system libraries the framework opens at run time
# are declared by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantor)
set(CPACK_PACKAGE_VENDOR "Quillon Audio")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Guitar amplifier simulator (standalone, VST3, LV2 and an offline re-amping renderer)")
set(CPACK_PACKAGE_CONTACT "Quillon Audio <support@quillon-audio.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxinerama1, libxrandr2, libxcursor1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0, python3-numpy, python3-scipy")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quillon-audio.invalid")
set(CPACK_PACKAGE_DESCRIPTION
    "Vantor models a high-gain valve amplifier with a small recurrent network, with a noise gate, three pedals, a nine-band EQ and a dual impulse-response cabinet. It runs as a standalone program (ALSA or JACK), as VST3 and LV2 plug-ins, and as vantor-render, which re-amps recordings offline.")
set(CPACK_OUTPUT_FILE_PREFIX "${CMAKE_SOURCE_DIR}/out/package")
include(CPack)
