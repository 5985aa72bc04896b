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
    # binary folder, at translations/NAME.qm; everything stored uncompressed.
    function(pondrel_resource_module target)
        cmake_parse_arguments(ARG "" "OUTPUT;VERSION" "TRANSLATIONS" ${ARGN})
        set(work "${CMAKE_CURRENT_BINARY_DIR}/${target}")
        add_custom_target(${target} ALL DEPENDS "${ARG_OUTPUT}")
        set(qm_files "")
        if(ARG_TRANSLATIONS)
            qt_add_lrelease(${target} TS_FILES ${ARG_TRANSLATIONS} OPTIONS -silent
                QM_FILES_OUTPUT_VARIABLE qm_files)
        endif()
        pondrel_version_block("${ARG_VERSION}" "${work}/pondrel.ver")
        set(entries "    <file alias=\"version/pondrel.ver\">${work}/pondrel.ver</file>\n")
        foreach(qm ${qm_files})
            get_filename_component(name "${qm}" NAME)
            string(APPEND entries "    <file alias=\"translations/${name}\">${qm}</file>\n")
        endforeach()
        file(WRITE "${work}/module.qrc"
            "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n${entries}</qresource>\n</RCC>\n")
        add_custom_command(OUTPUT "${ARG_OUTPUT}"
            COMMAND Qt6::rcc --binary --no-compress "${work}/module.qrc" -o "${ARG_OUTPUT}"
            DEPENDS "${work}/module.qrc" "${work}/pondrel.ver" ${qm_files}
            COMMENT "Resource module ${ARG_OUTPUT}"
            VERBATIM)
    endfunction()
endif()
