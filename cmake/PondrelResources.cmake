# Build steps of the version blocks and resource modules, for the program and the tests alike.

# pondrel_version_block(DESCRIPTION OUTPUT): OUTPUT is the VS_VERSIONINFO block that mkversion
# writes from DESCRIPTION (format in tools/mkversion/version_writer.h).
function(pondrel_version_block description output)
    add_custom_command(OUTPUT "${output}"
        COMMAND mkversion "${description}" "${output}"
        DEPENDS mkversion "${description}"
        COMMENT "Version block ${output}"
        VERBATIM)
endfunction()

if(PONDREL_GUI)
    # pondrel_resource_module(TARGET OUTPUT file VERSION description [TRANSLATIONS ts ...])
    # A resource module: a Qt binary resource file with the version block at version/pondrel.ver
    # and each translation, compiled by Qt's lrelease from NAME.ts into NAME.qm in the current
    # binary folder, at translations/NAME.qm; everything stored uncompressed, as the program's
    # reader (platform/files/resource_file.h) refuses compressed entries.
    function(pondrel_resource_module target)
        cmake_parse_arguments(ARG "" "OUTPUT;VERSION" "TRANSLATIONS" ${ARGN})
        set(work "${CMAKE_CURRENT_BINARY_DIR}/${target}")
        # The translations belong to a target of their own: Qt's lrelease step needs one that
        # exists, and the module's target is made only from the list of its files.
        set(qm_files "")
        if(ARG_TRANSLATIONS)
            add_custom_target(${target}_translations)
            qt_add_lrelease(${target}_translations TS_FILES ${ARG_TRANSLATIONS} OPTIONS -silent
                QM_FILES_OUTPUT_VARIABLE qm_files)
        endif()
        pondrel_version_block("${ARG_VERSION}" "${work}/pondrel.ver")
        set(entries "    <file alias=\"version/pondrel.ver\">${work}/pondrel.ver</file>\n")
        foreach(qm ${qm_files})
            get_filename_component(name "${qm}" NAME)
            string(APPEND entries "    <file alias=\"translations/${name}\">${qm}</file>\n")
        endforeach()
        # Qt 6.4's qt_add_binary_resources reads its files from a .qrc: the list is written here,
        # with the names that the program looks up.
        file(WRITE "${work}/module.qrc"
            "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n${entries}</qresource>\n</RCC>\n")
        qt_add_binary_resources(${target} "${work}/module.qrc"
            DESTINATION "${ARG_OUTPUT}"
            OPTIONS --no-compress)
        if(ARG_TRANSLATIONS)
            add_dependencies(${target} ${target}_translations)
        endif()
    endfunction()
endif()
