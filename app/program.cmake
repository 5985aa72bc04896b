# The main window and the entry, as a library that the GUI tests link, and the program itself.
add_library(pondrel_main_form STATIC
    forms.h forms.cpp
    main_form.h main_form.cpp
    "${PROJECT_SOURCE_DIR}/resources/main_form.ui")
# The form's controls (ui_main_form.h) are part of the window's interface: a test that reaches
# them includes the header, which AUTOUIC makes for it from the same form.
target_include_directories(pondrel_main_form PUBLIC "${PROJECT_SOURCE_DIR}")
target_link_libraries(pondrel_main_form
    PUBLIC pondrel_platform_widgets pondrel_render pondrel_bmp pondrel_language
        pondrel_switches pondrel_link pondrel_about_ui pondrel_select_dialog pondrel_discovery
        pondrel_cg Qt6::Widgets
    PRIVATE pondrel_qt_settings)

qt_add_executable(pondrel main.cpp)
qt_add_resources(pondrel pondrel_icons
    PREFIX "/"
    BASE "${PROJECT_SOURCE_DIR}/resources"
    FILES "${PROJECT_SOURCE_DIR}/resources/icons/pondrel.png")
# The program carries its own version block in a section of its own.
target_sources(pondrel PRIVATE $<TARGET_OBJECTS:pondrel_version_block>)
target_link_libraries(pondrel PRIVATE pondrel_main_form pondrel_network pondrel_qt_settings)
# The English module pondrel.ENU is built into the same folder: the program looks for it there.
set_target_properties(pondrel PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
add_dependencies(pondrel pondrel_english_module)

include(GNUInstallDirs)
install(TARGETS pondrel RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${CMAKE_BINARY_DIR}/bin/pondrel.ENU" DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/resources/pondrel.desktop"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${PROJECT_SOURCE_DIR}/resources/icons/pondrel.png"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps")
